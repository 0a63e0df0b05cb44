#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace travok::testing {

// Debian's interpreter: the tests' peers need its modules, which other interpreters on PATH may lack.
extern const char* const kPythonInterpreter;

// Starts the interpreter on the script with the arguments. The given descriptors become the
// child's standard input and output (-1 leaves the test's own); no other descriptor of the test
// reaches the child. Throws std::runtime_error when the interpreter cannot be started.
pid_t SpawnPythonScript(const std::string& inScript, const std::vector<std::string>& inArguments, int inStdin,
                        int inStdout);

}  // namespace travok::testing
