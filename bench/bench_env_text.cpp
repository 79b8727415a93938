// The environment-file readers take one pass over the text: time per byte
// stays flat as files grow.
#include <benchmark/benchmark.h>

#include <string>

#include "domain/env_text/env_edit.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;

// Builds `lines` entries with quotes, escapes, comments or nesting as each format allows. For
// example, Json with 2 lines gives "{\"k0\": \"value 0\"\n,\"k1\": \"value 1\"\n}".
std::string make_text(EnvFormat format, std::int64_t lines) {
  std::string text;
  if (format == EnvFormat::Angular) text = "export const environment = {\n";
  for (std::int64_t i = 0; i < lines; ++i) {
    const auto n = std::to_string(i);
    switch (format) {
      case EnvFormat::Dotenv:
        text += "export KEY_" + n + "=\"value " + n + "\" # note\n";
        break;
      case EnvFormat::Properties:
        text += "app.key-" + n + "=value\\u00e9 " + n + "\n";
        break;
      case EnvFormat::Yaml:
        text += "group" + n + ":\n  nested:\n    key: \"value " + n + "\"\n";
        break;
      case EnvFormat::Json:
        // Only the first entry opens the object; every later one starts with a comma.
        text += (i ? ",\"k" : "{\"k") + n + "\": \"value " + n + "\"\n";
        break;
      case EnvFormat::Angular:
        text += "  key" + n + ": 'value " + n + "', // note\n";
        break;
    }
  }
  if (format == EnvFormat::Json) text += "}";
  if (format == EnvFormat::Angular) text += "};\n";
  return text;
}

// The text is built once, outside the timed loop. Bytes processed is iterations times the text
// size, and the line count is given as N, so the oN fit shows whether the cost per line stays
// flat.
void read_file(benchmark::State& state, EnvFormat format) {
  const auto text = make_text(format, state.range(0));
  for (auto _ : state) {
    auto file = parse_env_file("f", format, text);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

void edit_file(benchmark::State& state, EnvFormat format, const char* key) {
  const auto text = make_text(format, state.range(0));
  for (auto _ : state) {
    auto edited = edit_env_text(format, text, key, "new value", EnvOperation::Set);
    benchmark::DoNotOptimize(edited);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

// Multiplier 8 from 64 to 32768 runs 64, 512, 4096 and 32768 lines.
#define READER(name, format) \
  BENCHMARK_CAPTURE(read_file, name, format)->RangeMultiplier(8)->Range(64, 32768)->Complexity(benchmark::oN)

READER(dotenv, EnvFormat::Dotenv);
READER(properties, EnvFormat::Properties);
READER(yaml, EnvFormat::Yaml);
READER(json, EnvFormat::Json);
READER(angular, EnvFormat::Angular);

// make_text writes only "key" under group0.nested, so this Set adds a new key near the start of
// the text.
BENCHMARK_CAPTURE(edit_file, yaml_nested_insert, EnvFormat::Yaml, "group0.nested.other")
    ->RangeMultiplier(8)
    ->Range(64, 32768)
    ->Complexity(benchmark::oN);
// key0 is the first member of the generated object, so this Set replaces an existing value.
BENCHMARK_CAPTURE(edit_file, angular_set, EnvFormat::Angular, "key0")
    ->RangeMultiplier(8)
    ->Range(64, 32768)
    ->Complexity(benchmark::oN);

// Files made to find super-linear work: a text that repeats one piece n
// times (between a head and a tail), read and then edited.
struct Hostile {
  EnvFormat format;
  std::string head;
  std::string piece;
  std::string tail;
  EnvOperation operation;
  const char* key;
};

// The text is the head, the piece repeated N times, then the tail. Each iteration both parses it
// and edits it, so the time covers both steps.
void hostile_file(benchmark::State& state, const Hostile& hostile) {
  std::string text = hostile.head;
  for (std::int64_t i = 0; i < state.range(0); ++i) text += hostile.piece;
  text += hostile.tail;
  for (auto _ : state) {
    auto file = parse_env_file("f", hostile.format, text);
    auto edited = edit_env_text(hostile.format, text, hostile.key, "v", hostile.operation);
    benchmark::DoNotOptimize(file);
    benchmark::DoNotOptimize(edited);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

#define HOSTILE(name, ...)                                    \
  BENCHMARK_CAPTURE(hostile_file, name, Hostile{__VA_ARGS__}) \
      ->RangeMultiplier(8)                                    \
      ->Range(64, 32768)                                      \
      ->Complexity(benchmark::oN)

// Quotes that never close, each of which could send a search to the end.
HOSTILE(dotenv_unclosed_quotes, EnvFormat::Dotenv, "", "K=\"open\\\"\n", "", EnvOperation::Set, "K");
// One key is repeated N times, then deleted.
HOSTILE(dotenv_one_key_many_times, EnvFormat::Dotenv, "", "K=1\n", "", EnvOperation::Delete, "K");
HOSTILE(properties_one_key_many_times, EnvFormat::Properties, "", "k=1\n", "", EnvOperation::Delete, "k");
// The value is 2N backslashes, ending at the tail's newline.
HOSTILE(properties_backslashes, EnvFormat::Properties, "k=", "\\\\", "\n", EnvOperation::Set, "k");
// One key is repeated N times inside a single JSON object.
HOSTILE(json_one_key_many_times, EnvFormat::Json, "{\"k\": 0", ", \"k\": 1", "}", EnvOperation::Delete, "k");
// Each piece opens three brackets, and the tail closes only one.
HOSTILE(angular_nested_brackets, EnvFormat::Angular, "export const environment = { a: ", "([{", "}",
        EnvOperation::Set, "b");
HOSTILE(angular_nested_templates, EnvFormat::Angular, "export const environment = { a: ", "`${", "",
        EnvOperation::Set, "b");
// Lists nested on one line ("- - - 1"), a flow collection opened as often,
// and documents that all name the same profile.
HOSTILE(yaml_deep_list_new_key, EnvFormat::Yaml, "x:\n", "- ", "1\n", EnvOperation::Set, "y");
// The key points into the first item of a list nested N deep.
HOSTILE(yaml_deep_list_keys, EnvFormat::Yaml, "x:\n", "- ", "a: 1\n  b: 2\n", EnvOperation::Set, "x[0].c");
HOSTILE(yaml_deep_flow, EnvFormat::Yaml, "x: ", "[{a: ", "\ny: 1\n", EnvOperation::Set, "y");
// Every added document names the same profile, and the key addresses the second document.
HOSTILE(yaml_many_documents, EnvFormat::Yaml, "a: 1\n", "---\nspring.profiles: p\nb: 1\n", "",
        EnvOperation::Set, "[document 2] c");
// Each piece adds a spread, a getter and a template literal, then a new key is set.
HOSTILE(angular_many_members, EnvFormat::Angular, "export const environment = {",
        " ...a, get b() { return `${1}`; },", "};", EnvOperation::Set, "c");

}  // namespace

BENCHMARK_MAIN();
