#pragma once

// Reading of the decimal numbers of a result file without allocating:
// an optional sign, digits with an optional decimal point (".123" and "60."
// are numbers), and an optional exponent introduced by E, e, D or d.
// Words such as "NaN", "Infinity" or a field of asterisks are not numbers.

// Reads one number starting exactly at `p` (no blanks skipped). On success
// stores it in `value`, advances `p` past it and returns true; on failure
// leaves `p` and `value` untouched and returns false. The result is the
// correctly rounded double of the decimal text.
bool scanNumber(const char*& p, const char* end, double& value);

// Blanks, tabs and line ends separate the values of a dose block.
constexpr bool isValueSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
