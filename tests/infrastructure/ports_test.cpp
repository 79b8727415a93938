/*
 * Tests the port book helpers: JSON output of a PortEntry, a stable sort by port, and list_ports,
 * which copies a PortBook, orders the copy by port and fills in listening from a probe made at
 * call time. The entry helper builds entries whose preferred port equals their port and that are
 * not moved.
 */
#include "infrastructure/ports.hpp"

#include <gtest/gtest.h>

#include "support/listeners.hpp"

namespace {

namespace ports = quelto_app_lib::infrastructure::ports;
using ports::PortEntry;

// The name is derived from the id, so entries differ by id alone.
PortEntry entry(std::string id, std::uint16_t port) {
  return PortEntry{.project_id = id, .project_name = "N " + id, .port = port, .preferred = port,
                   .moved = false, .listening = false, .command = "npm start"};
}

TEST(PortEntry, JsonMembersInOrderWrittenCompactly) {
  const PortEntry e{.project_id = "a::b", .project_name = "Shop \"A\"", .port = 4201,
                    .preferred = 4200, .moved = true, .listening = false,
                    .command = "PORT=4201 npm start"};
  // dump() with no indent gives compact text; the expected string fixes both the member order and
  // the escaping of the embedded quotes.
  EXPECT_EQ(ports::write_port_entry_json(e).dump(),
            R"({"project_id":"a::b","project_name":"Shop \"A\"","port":4201,"preferred":4200,)"
            R"("moved":true,"listening":false,"command":"PORT=4201 npm start"})");
}

TEST(SortPortEntries, StableByPort) {
  std::vector<PortEntry> entries = {entry("c", 5173), entry("a", 3000), entry("x", 4200),
                                    entry("b", 3000)};
  // a and b share port 3000, and stability keeps a ahead of b as in the input; 4200 and 5173
  // follow.
  ports::sort_port_entries(entries);
  std::vector<std::string> ids;
  for (const auto& e : entries) ids.push_back(e.project_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "x", "c"}));
}

TEST(ListPorts, SortedWithListeningMeasuredNow) {
  const auto base = quelto_test::free_port_run(3);
  ports::PortBook book;
  // Keys are inserted out of port order, so the sorting done by list_ports is visible in the
  // result.
  book.with_entries([&](auto& entries) {
    entries["first"] = entry("first", base + 2);
    entries["second"] = entry("second", base);
    entries["third"] = entry("third", base + 1);
  });
  const auto listener = quelto_test::Listener::open(base + 1);
  ASSERT_TRUE(listener);
  const auto listed = ports::list_ports(book);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].project_id, "second");
  EXPECT_EQ(listed[1].project_id, "third");
  EXPECT_EQ(listed[2].project_id, "first");
  EXPECT_FALSE(listed[0].listening);
  // Only base + 1 has a listener, so only third reads true.
  EXPECT_TRUE(listed[1].listening);
  EXPECT_FALSE(listed[2].listening);
  // The book itself keeps false.
  book.with_entries([](auto& entries) { EXPECT_FALSE(entries["third"].listening); });

  ports::release_port(book, "third");
  // Releasing an id that was never booked changes nothing, so only the removal of third lowers the
  // count to two.
  ports::release_port(book, "never");
  EXPECT_EQ(ports::list_ports(book).size(), 2u);
}

}  // namespace
