/*
 * Checks how CommandCall decodes one named argument from a command's JSON args into the kind the
 * handler asks for, and the exact error text for each refusal. A parameterised table feeds each
 * case through read. read builds a call for resize_pty, picks the accessor by kind and flattens
 * the result to either ok:<json> or the error string. The test adds the shared prefix to expected
 * errors. Two further tests cover a bytes payload and state that was never registered with the
 * app.
 */
#include "adapters/commands/command_call.hpp"

#include <gtest/gtest.h>

#include "infrastructure/ports.hpp"
#include "platform/headless_app.hpp"

namespace {

using quelto_app_lib::Json;
namespace cmd = quelto_app_lib::adapters::commands;
namespace platform = quelto_app_lib::platform;

// One headless app is built on first use and shared by every table case.
platform::HeadlessApp& app() {
  static platform::HeadlessApp instance{"1.0.2", [](std::string) {}};
  return instance;
}

struct Case {
  const char* kind;
  const char* args;  // JSON
  const char* expected;  // "ok:<json>" or the full error
};

std::string read(const Case& c) {
  cmd::CommandCall call("resize_pty", Json::parse(c.args), app());
  const std::string kind = c.kind;
  // The lambda is generic so one flattening serves each accessor's result type. A failed result
  // becomes its error text unchanged.
  auto as_text = [](auto result) -> std::string {
    if (!result) return result.error();
    // This branch is chosen at compile time because only the optional accessor yields an optional
    // value. An absent value prints as null.
    if constexpr (std::is_same_v<typename decltype(result)::value_type, std::optional<std::string>>) {
      return "ok:" + (result->has_value() ? Json(**result).dump() : std::string("null"));
    } else {
      return "ok:" + Json(*result).dump();
    }
  };
  if (kind == "text") return as_text(call.text("cols"));
  if (kind == "optional") return as_text(call.optional_text("cols"));
  if (kind == "bool") return as_text(call.boolean("cols"));
  // Any other kind, u16 in the table, falls through to the unsigned 16-bit accessor.
  return as_text(call.u16("cols"));
}

constexpr const char* kPrefix = "invalid args `cols` for command `resize_pty`: ";

class ArgumentKinds : public ::testing::TestWithParam<Case> {};

TEST_P(ArgumentKinds, AcceptOrRejectAsTheBridgeDoes) {
  const Case& c = GetParam();
  std::string expected = c.expected;
  // Table rows hold error text without the prefix to keep them short. Rows starting with ok: are
  // compared as written.
  if (!expected.starts_with("ok:")) expected = kPrefix + expected;
  EXPECT_EQ(read(c), expected) << c.kind << " " << c.args;
}

// In these rows, whole-number floats such as 80.0 and 8e1 are still refused as u16. Values below
// zero or from 65536 up are out of range. A non-object args, or a key that differs only in case,
// counts as missing. The optional accessor accepts both an absent key and null.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentKinds,
    ::testing::Values(
        Case{"u16", R"({"cols": 80})", "ok:80"},
        Case{"u16", R"({"cols": 0})", "ok:0"},
        Case{"u16", R"({"cols": 65535})", "ok:65535"},
        Case{"u16", R"({"cols": "80"})", "invalid type: string \"80\", expected u16"},
        Case{"u16", R"({"cols": 80.5})", "invalid type: floating point `80.5`, expected u16"},
        Case{"u16", R"({"cols": 80.0})", "invalid type: floating point `80`, expected u16"},
        Case{"u16", R"({"cols": 8e1})", "invalid type: floating point `80`, expected u16"},
        Case{"u16", R"({"cols": -1})", "invalid value: integer `-1`, expected u16"},
        Case{"u16", R"({"cols": 70000})", "invalid value: integer `70000`, expected u16"},
        Case{"u16", R"({"cols": 65536})", "invalid value: integer `65536`, expected u16"},
        Case{"u16", R"({"cols": null})", "invalid type: null, expected u16"},
        Case{"u16", R"({})", "command resize_pty missing required key cols"},
        Case{"u16", R"([80])", "command resize_pty missing required key cols"},
        Case{"u16", R"({"Cols": 80})", "command resize_pty missing required key cols"},
        Case{"text", R"({"cols": ""})", "ok:\"\""},
        Case{"text", R"({"cols": null})", "invalid type: null, expected a string"},
        Case{"text", R"({"cols": 5})", "invalid type: integer `5`, expected a string"},
        Case{"text", R"({"cols": ["a"]})", "invalid type: sequence, expected a string"},
        Case{"optional", R"({})", "ok:null"},
        Case{"optional", R"({"cols": null})", "ok:null"},
        Case{"optional", R"({"cols": "main"})", "ok:\"main\""},
        Case{"optional", R"({"cols": 5})", "invalid type: integer `5`, expected a string"},
        Case{"bool", R"({"cols": true})", "ok:true"},
        Case{"bool", R"({"cols": 1})", "invalid type: integer `1`, expected a boolean"},
        Case{"bool", R"({"cols": "true"})", "invalid type: string \"true\", expected a boolean"}));

TEST(CommandCall, BytesPayloadIsRejectedForEveryKey) {
  // With a bytes payload the args object is not read, so even an empty object gives the bytes
  // error for whatever key is asked.
  cmd::CommandCall call("open_shell", Json::object(), app(), /*bytes_payload=*/true);
  EXPECT_EQ(call.text("path").error(),
            "invalid args `path` for command `open_shell`: command open_shell expected a value for key "
            "path but the IPC call used a bytes payload");
}

TEST(CommandCall, UnregisteredStateIsNamedByItsParameter) {
  // This app is separate from the shared one, so nothing managed there can leak in. The error
  // names the parameter passed in, not the state type.
  platform::HeadlessApp bare{"1.0.2", [](std::string) {}};
  cmd::CommandCall call("list_ports", Json::object(), bare);
  EXPECT_EQ(call.state<quelto_app_lib::infrastructure::ports::PortBook>("ports").error(),
            "state not managed for field `ports` on command `list_ports`. You must call `.manage()` "
            "before using this command");
}

}  // namespace
