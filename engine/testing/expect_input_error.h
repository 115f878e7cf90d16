#pragma once
// Test helper: expects a read to fail with an InputError that names the file,
// the line and the problem, as the operator will see it.
#include <gtest/gtest.h>

#include <string>

#include "input_error.h"

// Runs `read`, which must throw an InputError whose file ends in `file`, whose
// line is `line` (0: the whole file) and whose message contains `problem`.
// `name` tells the failing case apart in a table of cases.
template <typename Read>
void expectInputError(Read&& read, const std::string& file, int line, const std::string& problem,
                      const std::string& name = "") {
  try {
    read();
    ADD_FAILURE() << name << ": no failure reported";
  } catch (const InputError& e) {
    const std::string& named = e.file();
    EXPECT_TRUE(named.size() >= file.size() && named.compare(named.size() - file.size(), file.size(), file) == 0)
        << name << ": names " << named << ", not " << file;
    EXPECT_EQ(e.line(), line) << name << ": " << e.what();
    EXPECT_NE(std::string(e.what()).find(problem), std::string::npos) << name << ": " << e.what();
  }
}
