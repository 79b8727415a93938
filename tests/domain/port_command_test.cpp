/*
 * Checks the port-command helpers against tables of inputs and expected results. contains_word
 * decides whole-word matches, is_dev_command tells whether a command line runs a server, and
 * apply_port rewrites or adds a port for a project kind. Each table test loops over its cases and
 * prints the failing input beside the mismatch. The apply_port table covers three things:
 * rewriting --port, -p, --server.port and PORT= settings, adding a kind-specific option when none
 * is there, and wrapping a line of several commands in a subshell that exports PORT. The last test
 * calls the per-kind flag builders directly.
 */
#include "domain/port_command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quelto_app_lib::domain::port_command;

// A word counts only when neither neighbour is an ASCII letter or digit. So the underscore in
// build_x, the hyphen in a-build-b and the ø in prøbuild all separate, but the 2 in 2build does
// not. A whole occurrence later in the text is still found after one that is not whole.
TEST(ContainsWord, OnlyWholeWordsCount) {
  struct Case {
    std::string text, word;
    bool found;
  };
  const std::vector<Case> cases = {
      {"npm run build", "build", true},
      {"rebuild", "build", false},
      {"build:dev", "build", true},
      {"npm run build_x", "build", true},
      {"builds", "build", false},
      {"a-build-b", "build", true},
      {"x buildbuild build", "build", true},  // a later occurrence counts
      {"x buildbuild", "build", false},
      {"", "build", false},
      {"build", "build", true},
      {"prøbuild", "build", true},  // non-ASCII separates
      {"2build", "build", false},
  };
  // All rows share one test, so the text is streamed into the failure message to name the row that
  // broke.
  for (const auto& c : cases) EXPECT_EQ(contains_word(c.text, c.word), c.found) << c.text;
}

// A whole word build marks a line as no server, and so does watch with no server word beside it,
// as in tsc --watch. rebuild stays a dev command because build is not a whole word there, and an
// empty command counts as dev. Upper case and outer blanks, as in NPM RUN BUILD, do not change the
// answer.
TEST(IsDevCommand, BuildsAndBareWatchersAreNotServers) {
  struct Case {
    std::string command;
    bool dev;
  };
  const std::vector<Case> cases = {
      {"npm start", true},         {"ng serve", true},
      {"npm run dev", true},       {"cargo run", true},
      {"go run .", true},          {"", true},
      {"npm run build", false},    {"ng build --watch", false},
      {"tsc --watch", false},      {"npm run build:dev", false},
      {"npm run watch:dev", true}, {"npm run develop", true},
      {"rebuild", true},           {"  NPM RUN BUILD  ", false},
      {"Watch Serve", true},       {"gradle watch start", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_dev_command(c.command), c.dev) << c.command;
}

// An existing setting has its digit run replaced, even when it holds no digits, so --port  4200
// with two blanks becomes --port 4201 4200. An option is added only when no setting exists. In
// XPORT=4200 npm start the X means there is no PORT setting, so the Node kind puts PORT=4201 in
// front and leaves XPORT as typed. Blanks after a leading PORT=, including U+3000, shrink to one.
TEST(ApplyPort, RewritesPortOptionsOrAddsOneByKind) {
  struct Case {
    std::string command;
    std::uint16_t port;
    // Compared exactly against names such as Angular, so angular falls back to the PORT= prefix.
    std::string kind;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"ng serve --port 4200", 4201, "Angular", "ng serve --port 4201"},
      {"ng serve --port=4200 -p=4200", 4201, "Angular", "ng serve --port=4201 -p=4201"},
      {"PORT=4200 npm start", 4201, "Node", "PORT=4201 npm start"},
      {"XPORT=4200 npm start", 4201, "Node", "PORT=4201 XPORT=4200 npm start"},
      {"ng serve --port $P", 4201, "Angular", "ng serve --port 4201$P"},
      {"ng serve --port  4200", 4201, "Angular", "ng serve --port 4201 4200"},
      {"ng serve", 4201, "Angular", "ng serve --port 4201"},
      {"yarn start", 4201, "Angular", "yarn start --port 4201"},
      {"npm start", 4201, "Angular", "npm start -- --port 4201"},
      {"flutter run", 4201, "Flutter", "flutter run --web-port 4201"},
      {"./mvnw spring-boot:run", 4201, "SpringBoot",
       "./mvnw spring-boot:run -Dspring-boot.run.arguments=--server.port=4201"},
      {"./gradlew bootRun", 4201, "SpringBoot", "./gradlew bootRun --args=--server.port=4201"},
      {"cargo run", 4201, "Rust", "PORT=4201 cargo run"},
      {"ng serve --port 4201", 4201, "Angular", "ng serve --port 4201 --port 4201"},
      {"PORT=4201   npm start", 4201, "Node", "PORT=4201 npm start"},
      {"PORT=4201\u3000npm start", 4201, "Go", "PORT=4201 npm start"},  // Unicode blank
      {"mvn spring-boot:run --server.port=8080", 8081, "SpringBoot",
       "mvn spring-boot:run --server.port=8081"},
      {"vite -p 5173", 5174, "Node", "vite -p 5174"},  // " -p " needs the blank before it
      {"run\tPORT=1 x", 2, "Node", "run\tPORT=2 x"},
      {"a --port=1 --port 2 PORT=3", 9, "Node", "a --port=9 --port 9 PORT=9"},
      {"x --port=abc --port 2", 9, "Node", "x --port=9abc --port 2"},  // stops at no digits
      {"npm start", 4201, "angular", "PORT=4201 npm start"},           // kinds match exactly
      // A line of several commands: every one of them gets the port, and the
      // user's shell keeps none.
      {"npm ci && npm run dev", 4201, "Node", "(export PORT=4201; npm ci && npm run dev)"},
      {"sleep 3; node server.js", 4201, "Node", "(export PORT=4201; sleep 3; node server.js)"},
      {"nvm use || true; npm start", 3001, "Node", "(export PORT=3001; nvm use || true; npm start)"},
      {"PORT=4200 npm ci && npm start", 4201, "Node", "(export PORT=4201; npm ci && npm start)"},
      {"cat a | node s.js", 9, "Go", "(export PORT=9; cat a | node s.js)"},
      {"time cargo run", 9, "Rust", "(export PORT=9; time cargo run)"},
      // zsh takes no comment after the subshell unless its interactive
      // comments are on; a comment runs nothing, so it is left out.
      {"npm ci && npm start # local", 9, "Node", "(export PORT=9; npm ci && npm start)"},
      // A flag in a comment is no flag.
      {"ng serve # --port 4200", 4201, "Angular", "ng serve --port 4201 # --port 4200"},
      {"PORT=4200 npm start # PORT=1", 4201, "Node", "PORT=4201 npm start # PORT=1"},
      {"npm run dev -- --port=4200; echo", 4201, "Node",
       "(export PORT=4201; npm run dev -- --port=4201; echo)"},
      // Operators and comment signs inside quotes or words do not count.
      {"node -e 'a(); b()' s.js", 9, "Node", "PORT=9 node -e 'a(); b()' s.js"},
      {"echo \"a;b\" x#y", 9, "Node", "PORT=9 echo \"a;b\" x#y"},
      {"npm start # local", 9, "Node", "PORT=9 npm start # local"},
      // Options of a kind go to the last command, before a comment.
      {"npm ci && ng serve", 4201, "Angular", "npm ci && ng serve --port 4201"},
      {"ng serve # dev", 4201, "Angular", "ng serve --port 4201 # dev"},
      {"./gradlew clean; ./gradlew bootRun", 9, "SpringBoot",
       "./gradlew clean; ./gradlew bootRun --args=--server.port=9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply_port(c.command, c.port, c.kind), c.result) << c.command;
  }
}

// Only some first words get a bare --port: ngx is not ng, and an empty command gets a blank and --
// --port, as npm does in the table. For spring_port_flag, ./mvnw takes the Maven system property,
// while MVN in capitals takes --args, so the Maven check is case-sensitive.
TEST(KindFlags, FirstWordAndMavenDecide) {
  EXPECT_EQ(angular_port_flag("", 1), " -- --port 1");
  EXPECT_EQ(angular_port_flag("ngx serve", 1), "ngx serve -- --port 1");
  EXPECT_EQ(spring_port_flag("./mvnw x", 2), "./mvnw x -Dspring-boot.run.arguments=--server.port=2");
  EXPECT_EQ(spring_port_flag("MVN x", 2), "MVN x --args=--server.port=2");
}

}  // namespace
