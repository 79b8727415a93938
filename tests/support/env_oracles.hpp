#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The environment files' own readers, run as programs: Node's dotenv,
// python-dotenv, java.util.Properties and the TypeScript parser.
namespace quelto_test {

enum class Oracle { NodeDotenv, PythonDotenv, JavaProperties, TypeScript };

// What one reader took from one text: its keys and values in its order (a
// value is none where the reader holds no plain value: a key without '=' for
// dotenv, a member that is no simple literal for TypeScript), or its error.
struct OracleReading {
  std::optional<std::string> error;
  std::vector<std::pair<std::string, std::optional<std::string>>> pairs;
};

// Every text read by one run of the reader. A reader that cannot be started
// or answers nothing it can be understood by fails the test.
std::vector<OracleReading> read_with(Oracle oracle, const std::vector<std::string>& texts);

}  // namespace quelto_test
