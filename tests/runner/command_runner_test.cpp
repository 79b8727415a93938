// The command runner's own request lines.
#include <gtest/gtest.h>

#include <string>

#include "support/runner_session.hpp"

namespace {

using quelto_test::Json;
using quelto_test::RunnerSession;

// Well-formed JSON of the wrong shape gets an error line, and the runner
// goes on with the next request.
TEST(CommandRunner, LinesOfTheWrongShapeGetAnErrorLine) {
  struct Case {
    std::string line;
    // The answer goes to the request's id when it has one.
    bool answered_by_id;
  };
  const Case cases[] = {
      {R"({"id":101,"cmd":5})", true},
      {R"({"id":102})", true},
      {R"({"id":103,"wait_ms":"x"})", true},
      {R"([1,2])", false},
      {R"({"wait_ms":"x"})", false},
      {R"({"wait_ms":-1})", false},
      {R"({"wait_ms":1.5})", false},
      {R"(null)", false},
      {R"("text")", false},
      {R"(42)", false},
      {R"({"cmd":["list_ports"]})", false},
      {R"({not json)", false},
      // Bytes that are not UTF-8, in a text and in a name.
      {"{\"id\":104,\"cmd\":\"list_ports\",\"args\":{\"x\":\"\xff\"}}", false},
      {"{\"id\":\"\xfe\",\"cmd\":\"x\xff\"}", false},
      // Nested far deeper than any request.
      {std::string(100'000, '[') + std::string(100'000, ']'), false},
      {"{\"id\":105,\"cmd\":\"list_ports\",\"args\":" + std::string(100'000, '[') +
           std::string(100'000, ']') + "}",
       false},
  };
  RunnerSession runner;
  for (const auto& c : cases) runner.send_line(c.line);
  // Still answering, after every one of them.
  const auto ports = runner.call("list_ports");
  ASSERT_TRUE(ports.contains("ok")) << ports.dump();

  const auto lines = runner.lines();
  std::size_t plain_errors = 0;
  for (const auto& line : lines) {
    if (line.is_object() && line.contains("error")) ++plain_errors;
  }
  std::size_t expected_plain = 0;
  for (const auto& c : cases) {
    if (!c.answered_by_id) {
      ++expected_plain;
      continue;
    }
    const auto id = Json::parse(c.line)["id"];
    const auto answer = runner.answer(id.get<int>());
    ASSERT_TRUE(answer.contains("err")) << c.line << " gave " << answer.dump();
    EXPECT_TRUE(answer["err"].get<std::string>().starts_with("bad request line: ")) << c.line;
  }
  EXPECT_EQ(plain_errors, expected_plain);
  EXPECT_EQ(runner.finish(), 0);
}

}  // namespace
