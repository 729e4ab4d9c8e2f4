// The list of servers kept from browse events, and the answer the page gets, against a fake
// browser.
#include "core/lan/discovery.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "src/commands/commands.hpp"
#include "tests/unit/support/command_call.hpp"
#include "tests/unit/support/fake_app.hpp"

namespace {

using core::BrowseEvent;
using core::IpAddress;
using core::Ipv4Address;
using core::Ipv6Address;
using core::ServiceRemoved;
using core::ServiceResolved;
using core::TxtProperty;

// Gives its events in order, then ends the stream.
class ScriptedBrowser : public core::MdnsBrowser {
 public:
  explicit ScriptedBrowser(std::deque<BrowseEvent> events) : events_(std::move(events)) {}
  // Any service type is accepted and success is always reported, so only the scripted events shape
  // the outcome.
  std::expected<void, std::string> browse(std::string_view) override { return {}; }
  // Returning nullopt is how the end of the stream is reported once the deque is empty.
  std::optional<BrowseEvent> next_event() override {
    if (events_.empty()) return std::nullopt;
    auto event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

 private:
  std::deque<BrowseEvent> events_;
};

IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return Ipv4Address{{a, b, c, d}};
}
// All sixteen octets are zero except the last, which is 1, giving ::1. This address has no IPv4
// form, so it exercises the IPv4-only rule.
IpAddress v6_loopback() {
  Ipv6Address address;
  address.octets[15] = 1;
  return address;
}

// 38080 is the port that appears in answers for resolutions that give no port of their own.
ServiceResolved resolved(std::string name, std::vector<IpAddress> addresses,
                         std::uint16_t port = 38080, std::vector<TxtProperty> txt = {}) {
  return {std::move(name), std::move(addresses), port, std::move(txt)};
}
// The service type comes first, then the instance name. The removal tests vary only the name.
ServiceRemoved removed(std::string name) { return {"_quorix._tcp.local.", std::move(name)}; }

// dump() without an indent gives compact JSON, so the expected texts carry no spaces.
std::string answer_text(core::LanPeers& peers) { return core::lan_servers_answer(peers).dump(); }

class LanDiscovery : public testing::Test {
 protected:
  core::LanPeers peers;
  // Each call uses a fresh browser but the same peers, so successive calls build on one list.
  void follow(std::deque<BrowseEvent> events) {
    ScriptedBrowser browser(std::move(events));
    core::follow_browse_events(browser, peers);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& p : peers.list()) out.push_back(p.name);
    return out;
  }
};

// The key sid matches in any letter case, and the first such key decides, even when it has no
// value. An id is kept only when that value is non-empty and valid UTF-8; otherwise it is empty.
// The server is listed either way.
TEST_F(LanDiscovery, ServerIdComesFromTheFirstSidPropertyInAnyCase) {
  const std::string invalid_utf8 = "ab\xC3\x28";
  const struct {
    const char* what;
    std::vector<TxtProperty> txt;
    std::string id;
  } cases[] = {
      {"lower case", {{"sid", "abc"}}, "abc"},
      {"upper case", {{"SID", "S-1"}}, "S-1"},
      {"Sid then sid: the first wins", {{"Sid", "first"}, {"sid", "second"}}, "first"},
      {"among other keys", {{"v", "2"}, {"sId", "x"}}, "x"},
      {"no value", {{"sid", std::nullopt}}, ""},
      {"no value, a later one is not looked at", {{"sid", std::nullopt}, {"SID", "late"}}, ""},
      {"empty value", {{"sid", ""}}, ""},
      {"not UTF-8", {{"sid", invalid_utf8}}, ""},
      {"UTF-8 beyond ASCII", {{"sid", "服务器-é"}}, "服务器-é"},
      {"no such key", {{"sidx", "a"}, {"id", "b"}, {"s id", "c"}}, ""},
      {"no properties", {}, ""},
  };
  for (const auto& c : cases) {
    core::LanPeers fresh;
    // A fresh LanPeers for each case keeps one case's record from affecting the next.
    core::apply_browse_event(fresh, resolved("a._quorix._tcp.local", {v4(10, 0, 0, 1)}, 1, c.txt));
    ASSERT_EQ(fresh.list().size(), 1u) << c.what;  // listed whatever the TXT says
    EXPECT_EQ(fresh.list()[0].server_id, c.id) << c.what;
  }
}

// Only an IPv4 address is given, in dotted decimal, even when an IPv6 address comes first. A
// resolution with no IPv4 address is not listed. When there are several IPv4 addresses, the test
// allows either one.
TEST_F(LanDiscovery, AddressIsAnIpv4OneInDottedDecimal) {
  follow({resolved("both._quorix._tcp.local", {v6_loopback(), v4(192, 168, 1, 20)}),
          resolved("two._quorix._tcp.local", {v4(10, 1, 2, 3), v4(172, 16, 0, 255)}),
          resolved("six._quorix._tcp.local", {v6_loopback()}),
          resolved("none._quorix._tcp.local", {})});
  ASSERT_EQ(names(),
            (std::vector<std::string>{"both._quorix._tcp.local", "two._quorix._tcp.local"}));
  EXPECT_EQ(peers.list()[0].addr, "192.168.1.20");
  EXPECT_TRUE(peers.list()[1].addr == "10.1.2.3" || peers.list()[1].addr == "172.16.0.255")
      << peers.list()[1].addr;
}

// The IPv6-only resolution of "a" is ignored as a whole. Its port 2000 and sid "new" are not
// taken, and "a" stays ahead of "b" rather than moving to the end.
TEST_F(LanDiscovery, IPv6OnlyResolutionLeavesAnEarlierRecordAsItWas) {
  follow({resolved("a._quorix._tcp.local", {v4(10, 0, 0, 1)}, 1000, {{"sid", "old"}}),
          resolved("b._quorix._tcp.local", {v4(10, 0, 0, 2)}),
          resolved("a._quorix._tcp.local", {v6_loopback()}, 2000, {{"sid", "new"}})});
  EXPECT_EQ(answer_text(peers), R"([{"addr":"10.0.0.1","port":1000,"server_id":"old"},)"
                                R"({"addr":"10.0.0.2","port":38080,"server_id":""}])");
}

// The record for "a" is replaced and moved to the end, giving b, c, a. Its address and port come
// from the later resolution.
TEST_F(LanDiscovery, ResolvingAgainReplacesTheRecordAndMovesItToTheEnd) {
  follow({resolved("a._quorix._tcp.local", {v4(10, 0, 0, 1)}),
          resolved("b._quorix._tcp.local", {v4(10, 0, 0, 2)}),
          resolved("c._quorix._tcp.local", {v4(10, 0, 0, 3)}),
          resolved("a._quorix._tcp.local", {v4(10, 0, 0, 9)}, 4242)});
  EXPECT_EQ(names(), (std::vector<std::string>{"b._quorix._tcp.local", "c._quorix._tcp.local",
                                               "a._quorix._tcp.local"}));
  EXPECT_EQ(peers.list()[2].addr, "10.0.0.9");
  EXPECT_EQ(peers.list()[2].port, 4242);
}

// A name that was never seen, a name in another letter case, and a name with a trailing dot all
// remove nothing. OtherBrowseEvent is ignored. In the second call, removing "a" again after it is
// gone is harmless.
TEST_F(LanDiscovery, RemovalDropsOnlyTheExactName) {
  follow({resolved("a._quorix._tcp.local", {v4(10, 0, 0, 1)}),
          resolved("b._quorix._tcp.local", {v4(10, 0, 0, 2)}),
          removed("never-seen._quorix._tcp.local"), removed("A._quorix._tcp.local"),
          removed("a._quorix._tcp.local."), core::OtherBrowseEvent{}});
  EXPECT_EQ(names(), (std::vector<std::string>{"a._quorix._tcp.local", "b._quorix._tcp.local"}));

  follow({removed("a._quorix._tcp.local"), removed("a._quorix._tcp.local")});
  EXPECT_EQ(names(), (std::vector<std::string>{"b._quorix._tcp.local"}));
}

TEST_F(LanDiscovery, AnswerIsCompactWithMembersInOrderAndNoInstanceName) {
  EXPECT_EQ(answer_text(peers), "[]");

  follow({resolved("One._quorix._tcp.local", {v4(192, 168, 0, 7)}, 38080, {{"sid", "s1"}})});
  EXPECT_EQ(answer_text(peers), R"([{"addr":"192.168.0.7","port":38080,"server_id":"s1"}])");

  follow({resolved("Two._quorix._tcp.local", {v4(10, 0, 0, 2)}, 0, {{"sid", "say \"hi\"\\"}}),
          resolved("Three._quorix._tcp.local", {v4(255, 255, 255, 255)}, 65535,
                   {{"sid", std::string("a\nb\tc\x01\x1f"
                                        "d\0e",
                                        10)}})});
  EXPECT_EQ(
      answer_text(peers),
      R"([{"addr":"192.168.0.7","port":38080,"server_id":"s1"},)"
      R"({"addr":"10.0.0.2","port":0,"server_id":"say \"hi\"\\"},)"
      R"({"addr":"255.255.255.255","port":65535,"server_id":"a\nb\tc\u0001\u001fd\u0000e"}])");
}

// An empty stream that ends at once leaves the earlier record in place, so the end of a stream
// does not clear the list.
TEST_F(LanDiscovery, EndOfTheEventsKeepsTheList) {
  follow({resolved("a._quorix._tcp.local", {v4(10, 0, 0, 1)})});
  follow({});
  EXPECT_EQ(names(), (std::vector<std::string>{"a._quorix._tcp.local"}));
}

// The command answers from the app's registered LanPeers. An app built without registered state
// gets a Rejection that mentions "state not managed".
TEST(DiscoverLanServersCommand, AnswersTheRegisteredListAndRejectsWithoutIt) {
  quorix_test::FakeApp app;
  core::apply_browse_event(app.state<core::LanPeers>(),
                           resolved("a._quorix._tcp.local", {v4(10, 0, 0, 1)}, 80, {{"sid", "x"}}));
  auto answer = quorix_test::call(app, app::run_discover_lan_servers, "discover_lan_servers",
                                  host::Json::object());
  ASSERT_TRUE(std::holds_alternative<host::Json>(answer));
  EXPECT_EQ(std::get<host::Json>(answer).dump(),
            R"([{"addr":"10.0.0.1","port":80,"server_id":"x"}])");

  quorix_test::FakeAppOptions options;
  options.register_state = false;
  quorix_test::FakeApp bare(options);
  auto rejected = quorix_test::call(bare, app::run_discover_lan_servers, "discover_lan_servers",
                                    host::Json::object());
  ASSERT_TRUE(std::holds_alternative<host::Rejection>(rejected));
  EXPECT_NE(std::get<host::Rejection>(rejected).message.find("state not managed"),
            std::string::npos);
}

}  // namespace
