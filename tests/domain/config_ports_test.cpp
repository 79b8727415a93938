/*
 * Checks the readers that find a server port in a package script, a dotenv text, a properties file
 * or a YAML file. Each returns an empty optional when it finds no usable port, and parse_port's
 * rule decides what counts as a number.
 */
#include "domain/config_ports.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quelto_app_lib::domain::config_ports;
using Port = std::optional<std::uint16_t>;

struct PortCase {
  std::string text;
  Port port;
};

TEST(ConfigPorts, ParsesThePortNumberRule) {
  // A port is an optional single plus sign and then digits only, with no blanks on either side.
  // Leading zeros are allowed, and the value must fit 0 to 65535.
  const PortCase cases[] = {
      {"8080", 8080},      {"+8080", 8080}, {"0", 0}, {"65535", 65535}, {"007", 7},  {"65536", {}},
      {"-1", {}},          {"++1", {}},     {"", {}}, {"+", {}},        {" 80", {}}, {"80 ", {}},
      {"99999999999", {}}, {"8o", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_port(c.text), c.port) << c.text;
}

TEST(ConfigPorts, TakesThePortOptionOfAScript) {
  // A bad value under one option form does not end the search. "--port=70000" is out of range, so
  // "-p=9000" gives 9000, while "--port=12ab" gives 12 from its leading digits.
  const PortCase cases[] = {
      {"vite --port=5173", 5173},
      {"vite --port  4000 --host", 4000},
      {"next dev -p 3001", 3001},
      {"serve -p=8000", 8000},
      {"ng serve --port $PORT", {}},
      // Only the first "--port " counts; the next option form still may.
      {"x --port abc --port 1 -p 2", 2},
      {"x --port=70000 -p=9000", 9000},
      {"x --port=12ab", 12},
      {"vite", {}},
      {"x --port \xE2\x80\x83"
       "42",
       42},  // Unicode white space is skipped
  };
  for (const auto& c : cases) EXPECT_EQ(port_from_script(c.text), c.port) << c.text;
}

TEST(ConfigPorts, ReadsTheFirstPortLineOfADotenvText) {
  // Blanks around key and value and a trailing carriage return are trimmed. MY_PORT and "export
  // PORT" do not count as the key.
  const PortCase cases[] = {
      {"A=1\nPORT=3000\n", 3000},
      {"  PORT= +3001 \r\n", 3001},
      {"PORT=\nPORT=3000\n", {}},  // the first PORT= line decides
      {"MY_PORT=1\nexport PORT=2\n", {}},
      {"PORT=abc", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(dotenv_port(c.text), c.port) << c.text;
}

TEST(ConfigPorts, ReadsServerPortOfProperties) {
  // Only "=" separates key and value here. A line whose value is no port, such as a placeholder or
  // 70000, is passed over so that a later server.port line can give the result.
  const PortCase cases[] = {
      {"server.port=8081", 8081},
      {"  server.port = 8082  \r\n", 8082},
      {"server.port: 8083", {}},
      {"server.port=${PORT:8080}\nserver.port=8084", 8084},
      {"server.port=70000\nserver.port=8085", 8085},
      {"server.portal=1", {}},
      {"# server.port=1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(properties_server_port(c.text), c.port) << c.text;
}

TEST(ConfigPorts, ReadsPortInsideTheServerBlockOfYaml) {
  // Blank lines inside the block are skipped, and the port may sit at any deeper indent, even
  // under ssl. A key at the block's own indent, such as spring, ends the block.
  const PortCase cases[] = {
      {"server:\n  port: 8080\n", 8080},
      {"server:\n  ssl:\n    enabled: true\n    port: 8443\n", 8443},
      {"server:\n\n   \n  port: 9000", 9000},
      {"server:\nspring:\n  port: 1\n", {}},
      {"server:\n  port: ${PORT}\n  port: 1\n", {}},  // a placeholder ends this text
      {"port: 1\n", {}},
      {"server: \n\tport: 7000\n", 7000},
      {"other:\n  server: x\n  port: 7001\n", 7001},
      {"server:\r\n  port: 7002\r\n", 7002},
  };
  for (const auto& c : cases) EXPECT_EQ(yaml_server_port(c.text), c.port) << c.text;
}

}  // namespace
