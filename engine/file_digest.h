#pragma once
// SHA-256 of a file, for the run record.
#include <string>

// The digest as 64 lowercase hexadecimal digits; "" when the file cannot be read.
std::string sha256OfFile(const std::string& path);
