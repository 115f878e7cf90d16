#pragma once
// Which names a run may create its result file under: a plain file of the
// working directory that is none of the engine's own files.
#include <string>

// The files the engine reads or runs from its working directory; a result
// written under one of these names would destroy it.
bool isEngineFileName(const std::string& name);

// The temporary file a result is written to before it is renamed into place:
// hidden, beside the result, marked with the writer's process id.
std::string temporaryResultName(const std::string& name, long processId);

// Why `name` (trailing blanks dropped) cannot be a result file name, or ""
// when it can.
std::string resultNameProblem(const std::string& name);
