// The DDE stand-in over a local socket: the answers of every line, advise
// rounds and the snapshot they share with requests, the one copy per
// socket, and clients that misbehave.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dde/dde_server.h"
#include "tests/support/test_support.h"

namespace dde = platform::dde;

namespace {

// Topics "EUR/USD" and "Рубль"; the value of an item is what the test put
// there, taken into the answers only at Refresh.
class DdeFakeHandler : public dde::Handler {
 public:
  // Only stages the value: Request does not see it until Refresh. The lock is needed because tests
  // call this on their own thread while the server is using the handler.
  void Set(const std::string& topic, const std::string& value) {
    std::lock_guard lock(m_lock);
    m_next[topic] = value;
  }
  void Refresh() override {
    std::lock_guard lock(m_lock);
    // A copy, not a swap: m_next keeps every value, so a topic not set again keeps its last one in
    // later rounds.
    m_current = m_next;
  }
  std::vector<std::string> Topics() override { return {"EUR/USD", "Рубль"}; }
  std::optional<std::string> Request(const std::string& topic, const std::string& item, int format) override {
    std::lock_guard lock(m_lock);
    const auto found = m_current.find(topic);
    // Three things give no answer: a format other than text, an item other than "BID", and a topic
    // that had no value at the last Refresh, even one listed by Topics().
    if (format != dde::kTextFormat || item != "BID" || found == m_current.end()) return std::nullopt;
    return found->second;
  }
  bool AcceptsFormat(int format) override { return format == dde::kTextFormat; }

 private:
  std::mutex m_lock;
  std::map<std::string, std::string> m_next, m_current;
};

// The same, with the "BID" links of every topic resolved when they start.
class DdeKeyedHandler : public DdeFakeHandler {
 public:
  // The key is the topic's place in m_keyed: the first "BID" link gets 0, the next 1. Each call
  // appends, so a topic linked twice would get two keys. Links that cannot be resolved get -1 and
  // take no place.
  std::int64_t LinkKey(const std::string& topic, const std::string& item, int format) override {
    if (format != dde::kTextFormat || item != "BID") return -1;
    m_keyed.push_back(topic);
    return static_cast<std::int64_t>(m_keyed.size() - 1);
  }
  bool AdviseText(std::int64_t key, std::string& text) override {
    // Request takes m_lock itself and the mutex is not recursive, so this method must not hold it
    // when calling.
    const auto answer = Request(m_keyed.at(static_cast<std::size_t>(key)), "BID", dde::kTextFormat);
    // Without an answer the text is left as it was and the result is false, which is what keeps a
    // line for that link off the wire.
    if (answer) text = *answer;
    return answer.has_value();
  }

 private:
  std::vector<std::string> m_keyed;
};

// Puts an answer into one string for comparing. "(nothing)" marks that no line came at all, apart
// from a line that came but was empty.
std::string Joined(const std::optional<std::vector<std::string>>& fields) {
  if (!fields) return "(nothing)";
  std::string line;
  for (const std::string& field : *fields) line += (line.empty() ? "" : "|") + field;
  return line;
}

struct DdeServerFixture : ::testing::Test {
  testsupport::TempDir dir;
  DdeFakeHandler handler;
  // Declared after the handler it refers to, so it is destroyed first and cannot call a handler
  // that is gone.
  dde::Server server{"VA2000", handler};
  std::filesystem::path socket = dir.path() / "run" / "dde";

  void SetUp() override {
    // Set before Start, since tests expect 1,085000 from a REQUEST without posting a round: the
    // server has to have called Refresh by its first answer.
    handler.Set("EUR/USD", "1,085000");
    std::string error;
    ASSERT_TRUE(server.Start(socket, &error)) << error;
  }
  // An advise round, once the server has served it.
  void Round() {
    // Read before posting. Read afterwards, it could already include the new round, and the loop
    // would wait for one that never comes.
    const std::size_t before = server.Rounds();
    ASSERT_TRUE(server.PostAdvise());
    // Up to 2500 waits of 2 ms, about 5 seconds; the check below then tells a served round from a
    // wait that ran out.
    for (int i = 0; i < 2500 && server.Rounds() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GT(server.Rounds(), before);
  }
  // Returns the next line on the connection, whatever it is. An advise line still unread would
  // come back in place of the answer, and the tests below use this to show that nothing was
  // pushed.
  std::string Ask(dde::Client& client, const std::vector<std::string>& fields) {
    EXPECT_TRUE(client.Send(fields));
    return Joined(client.ReadLine(5000));
  }
};

TEST_F(DdeServerFixture, EveryLineGetsItsAnswer) {
  dde::Client client;
  ASSERT_TRUE(client.Connect(socket));
  struct Case {
    std::vector<std::string> line;
    std::string answer;
  };
  // All go over one connection in this order, so a FAIL must leave it usable and ADVSTOP has a
  // link to end. Format 13 is not text: a REQUEST for it finds no data, while ADVSTART is refused
  // outright.
  const Case cases[] = {
      {{"CONNECT", "VA2000", "EUR/USD"}, "OK"},
      {{"CONNECT", "va2000", "XYZ"}, "OK"},  // any topic; service names ignore case
      {{"CONNECT", "OTHER", "EUR/USD"}, "FAIL"},
      {{"REQUEST", "EUR/USD", "BID", "1"}, "DATA|EUR/USD|BID|1,085000"},
      {{"REQUEST", "EUR/USD", "BID", "13"}, "NODATA|EUR/USD|BID"},
      {{"REQUEST", "XYZ", "BID", "1"}, "NODATA|XYZ|BID"},
      {{"REQUEST", "EUR/USD", "BID", "x"}, "FAIL"},
      {{"REQUEST", "EUR/USD", "BID"}, "FAIL"},
      {{"ADVSTART", "EUR/USD", "BID", "13"}, "FAIL"},
      {{"ADVSTART", "EUR/USD", "BID", "1"}, "OK"},
      {{"ADVSTOP", "EUR/USD", "BID", "1"}, "OK"},
      {{"POKE", "EUR/USD", "BID", "1"}, "FAIL"},
      {{""}, "FAIL"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(client, c.line), c.answer) << Joined(c.line);

  // The one command here with several lines of answer: a PAIR for each topic, in the order of
  // Topics(), then END. All have to be read before the next command.
  ASSERT_TRUE(client.Send({"WILDCONNECT"}));
  EXPECT_EQ(Joined(client.ReadLine(5000)), "PAIR|VA2000|EUR/USD");
  EXPECT_EQ(Joined(client.ReadLine(5000)), "PAIR|VA2000|Рубль") << "windows-1251 on the wire, UTF-8 inside";
  EXPECT_EQ(Joined(client.ReadLine(5000)), "END");
}

TEST_F(DdeServerFixture, AdviseRoundsPushTheNewValueAndRequestsRepeatIt) {
  dde::Client client;
  ASSERT_TRUE(client.Connect(socket));
  ASSERT_EQ(Ask(client, {"ADVSTART", "EUR/USD", "BID", "1"}), "OK");
  ASSERT_EQ(Ask(client, {"ADVSTART", "Рубль", "BID", "1"}), "OK") << "a topic without data is linked";

  handler.Set("EUR/USD", "1,090000");
  // REQUEST answers from the snapshot and does not refresh it, so the value set just above stays
  // hidden until a round.
  EXPECT_EQ(Ask(client, {"REQUEST", "EUR/USD", "BID", "1"}), "DATA|EUR/USD|BID|1,085000")
      << "before the round, the data of the last round";
  Round();
  EXPECT_EQ(Joined(client.ReadLine(5000)), "ADVDATA|EUR/USD|BID|1,090000") << "no line for the topic without data";
  // Shows two things: requests now give the value that was pushed, and no line for the other link
  // was waiting ahead of the answer.
  EXPECT_EQ(Ask(client, {"REQUEST", "EUR/USD", "BID", "1"}), "DATA|EUR/USD|BID|1,090000");

  ASSERT_EQ(Ask(client, {"ADVSTOP", "EUR/USD", "BID", "1"}), "OK");
  handler.Set("EUR/USD", "1,100000");
  // The round still refreshes the snapshot although its one remaining link has no data, so the
  // next request gives 1,100000.
  Round();
  EXPECT_EQ(Ask(client, {"REQUEST", "EUR/USD", "BID", "1"}), "DATA|EUR/USD|BID|1,100000")
      << "the stopped link pushed nothing before this answer";
}

TEST_F(DdeServerFixture, OneCopyServesTheSocketAndItIsPrivate) {
  struct stat info {};
  // The fixture never makes the "run" folder, so its mode as well as the socket's is the server's
  // doing. The mask drops the file-type bits: 0600 and 0700 leave access to the owner alone.
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(socket.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  DdeFakeHandler other;
  dde::Server second("VA2000", other);
  std::string error;
  // Start has to refuse, not take over the path: the client below must still reach the first
  // server.
  EXPECT_FALSE(second.Start(socket, &error));
  EXPECT_NE(error.find("another copy"), std::string::npos) << error;
  dde::Client client;
  ASSERT_TRUE(client.Connect(socket));
  EXPECT_EQ(Ask(client, {"CONNECT", "VA2000", "EUR/USD"}), "OK") << "the first copy still serves";

  server.Stop();
  EXPECT_FALSE(server.PostAdvise());
  // Stop frees the path, and an object whose Start failed can be started again.
  EXPECT_TRUE(second.Start(socket, &error)) << error;
}

TEST_F(DdeServerFixture, AClientThatFloodsIsDroppedAndOthersGoOn) {
  dde::Client flood, good;
  ASSERT_TRUE(flood.Connect(socket));
  ASSERT_TRUE(good.Connect(socket));
  // Ten bytes past the longest line the server takes.
  ASSERT_TRUE(flood.Send({std::string(dde::Server::kMaxLine + 10, 'A')}));
  EXPECT_FALSE(flood.ReadLine(5000)) << "a line without end closes the client";
  EXPECT_EQ(Ask(good, {"REQUEST", "EUR/USD", "BID", "1"}), "DATA|EUR/USD|BID|1,085000");
  good.Close();
  // The server learns of a closed connection in its own time, so the count is polled for about a
  // second. Reaching 0 also shows that the flooding client is no longer counted.
  for (int i = 0; i < 500 && server.ClientCount() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(server.ClientCount(), 0u);
}

// Links resolved once when they start push the bytes that asking the
// handler at every round pushes: the client's own spelling of the names,
// windows-1251 on the wire, nothing for a link without data.
TEST(DdeServerAdvise, ResolvedLinksPushTheSameBytes) {
  DdeFakeHandler plain;
  DdeKeyedHandler keyed;
  // The cast gives both entries one pointer type, which the braced list needs. The calls are
  // virtual, so the keyed handler's own overrides still run.
  for (DdeFakeHandler* handler : {&plain, static_cast<DdeFakeHandler*>(&keyed)}) {
    SCOPED_TRACE(handler == &keyed ? "resolved links" : "links asked every round");
    testsupport::TempDir dir;
    dde::Server server("VA2000", *handler);
    std::string error;
    ASSERT_TRUE(server.Start(dir.path() / "dde", &error)) << error;
    dde::Client client;
    ASSERT_TRUE(client.Connect(dir.path() / "dde"));
    // With the keyed handler these links get keys 0, 1 and 2. "XYZ" never gets a value, so its key
    // is good but its link has nothing to push.
    for (const char* topic : {"EUR/USD", "Рубль", "XYZ"}) {
      ASSERT_TRUE(client.Send({"ADVSTART", topic, "BID", "1"}));
      ASSERT_EQ(Joined(client.ReadLine(5000)), "OK");
    }
    // An item other than "BID": LinkKey gives -1 for it, yet the link is accepted. It has no data
    // either, so the expected bytes below hold no line for it.
    ASSERT_TRUE(client.Send({"ADVSTART", "EUR/USD", "ASK", "1"}));
    ASSERT_EQ(Joined(client.ReadLine(5000)), "OK");

    // The second round shows that keys handed out at ADVSTART still find the right topic and bring
    // the new value, not the text of the round before.
    for (const std::string value : {"1,090000", "1,100000"}) {  // a round, then one more
      handler->Set("EUR/USD", value);
      handler->Set("Рубль", "курс");
      // Fields are parted by tabs and each line ends with a newline, in the order the links were
      // started. The five letters of "Рубль" are one byte each here, against ten bytes in UTF-8.
      const std::string expected = "ADVDATA\tEUR/USD\tBID\t" + value +
                                   "\n"
                                   "ADVDATA\t\xD0\xF3\xE1\xEB\xFC\tBID\t\xEA\xF3\xF0\xF1\n";
      const std::size_t before = server.Rounds();
      ASSERT_TRUE(server.PostAdvise());
      std::string received;
      // The lines may arrive in pieces, so reading goes on until the expected length is there.
      // They are taken from the descriptor because ReadLine would turn them back into UTF-8 fields
      // and hide the wire bytes.
      while (received.size() < expected.size()) {
        pollfd fd{client.Descriptor(), POLLIN, 0};
        // Bounds the wait to 5 seconds; a bare recv would hang the test if a line never came.
        ASSERT_EQ(::poll(&fd, 1, 5000), 1) << "received so far: " << received;
        char buffer[256];
        const ssize_t n = ::recv(client.Descriptor(), buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        received.append(buffer, static_cast<std::size_t>(n));
      }
      // A stray line for a link without data would show up here, or at the head of the next
      // round's bytes.
      EXPECT_EQ(received, expected);
      // Checked without the waiting of Round(), so the count must have gone up by the time the
      // client holds the round's last byte.
      EXPECT_GT(server.Rounds(), before);
    }
  }
}

TEST(DdeServerPaths, TheSocketComesFromTheEnvironment) {
  {
    // The inner block ends this override before the next case begins. The path is used as it
    // stands, with nothing added.
    testsupport::ScopedEnv own("CORVANT_DDE_SOCKET", "/tmp/x/dde");
    EXPECT_EQ(dde::DefaultSocketPath(), "/tmp/x/dde");
  }
  testsupport::ScopedEnv none("CORVANT_DDE_SOCKET", "");
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/7");
  EXPECT_EQ(dde::DefaultSocketPath(), "/run/user/7/corvant/dde");
}

}  // namespace
