// The quote exporter: "export.cfg" byte for byte, its defaults and limits,
// and the local listener's records to one client at a time, the newest.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "data/instrument_list.h"
#include "export/core/quote_exporter.h"
#include "platform/net/address.h"
#include "platform/net/socket_wait.h"
#include "platform/net/tcp_socket.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
namespace net = platform::net;

namespace {

// The one name goes into both the currency and the label, so a test does not depend on which of
// the two a symbol is made from.
Npp_Instrument ExportInstrument(int id, const std::string& name) {
  Npp_Instrument instrument(id);
  instrument.m_currency = name;
  instrument.m_label = name;
  instrument.m_pips = 0.0001;
  return instrument;
}

// Port 0 lets the system pick an unused port. The probe goes out of scope on return and gives the
// port back, so that the exporter can listen on it.
std::uint16_t FreePort() {
  net::Listener probe;
  EXPECT_EQ(probe.Listen(net::kLoopback, 0), 0);
  return probe.Port();
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Reads exactly `count` bytes, or what came within the time.
std::string ReadBytes(net::TcpSocket& socket, std::size_t count, std::chrono::milliseconds limit = 5s) {
  std::string bytes;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
    char buffer[512];
    // Asks for no more than is still missing, so bytes of a following record stay in the socket
    // for the next call: with 60 of 64 bytes read, at most 4 are requested.
    const auto result = socket.Receive(buffer, std::min(sizeof buffer, count - bytes.size()));
    if (result.status == net::IoStatus::Ok) {
      bytes.append(buffer, result.bytes);
    } else if (result.status == net::IoStatus::WouldBlock) {
      // The wait is short so that the loop looks at its deadline again even when nothing arrives.
      net::WaitSocket(socket, false, nullptr, 50ms);
    } else {
      // A closed or failed connection ends the read early; callers notice it by the size of what
      // they get.
      break;
    }
  }
  return bytes;
}

// Each test gets its own folder, list and port. The order of the members matters: config is built
// from dir, so dir has to be declared before it.
struct ExporterFixture : ::testing::Test {
  testsupport::TempDir dir;
  InstrumentList instruments;
  std::filesystem::path config = dir.path() / "export.cfg";
  std::uint16_t port = FreePort();

  void SetUp() override { instruments.Replace({ExportInstrument(1, "EUR/USD")}); }
  // Each call uses the same file and port, so dropping one exporter and calling this again acts as
  // a restart of the program. The short retry interval keeps the test of a taken port quick.
  std::unique_ptr<QuoteExporter> Make() {
    auto exporter = std::make_unique<QuoteExporter>(instruments, "127.0.0.1", config, port);
    exporter->SetBindRetryInterval(100ms);
    exporter->LoadConfig();
    return exporter;
  }
  net::TcpSocket Connect() {
    net::TcpSocket socket;
    // The listener may not be up yet, so a refused connection is tried again, up to 100 times with
    // 20 ms between tries. Nothing is reported on failure; callers check IsOpen() or the bytes
    // they read.
    for (int i = 0; i < 100 && socket.Connect(net::kLoopback, port, 1s) != 0; ++i) std::this_thread::sleep_for(20ms);
    return socket;
  }
};

TEST_F(ExporterFixture, DefaultsThenTheFileByteForByteAndBackAfterARestart) {
  // The second name mixes small letters, a blank and a digit: of "usd/JPY 2" just JPY remains,
  // while EUR/USD loses its slash and gives EURUSD.
  instruments.Replace({ExportInstrument(1, "EUR/USD"), ExportInstrument(2, "usd/JPY 2")});
  auto exporter = Make();
  const auto symbols = exporter->Symbols();
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[0].instrumentId, 1);
  EXPECT_EQ(symbols[0].exportFlag, 0);
  EXPECT_EQ(symbols[0].bidName, "EURUSD_BID");
  EXPECT_EQ(symbols[0].askName, "EURUSD_ASK");
  EXPECT_EQ(symbols[1].bidName, "JPY_BID") << "only the capitals make the symbol";
  // Addresses are held with the first octet in the highest byte: 0x7F000001 is 127.0.0.1.
  EXPECT_EQ(exporter->Endpoint().address, 0x7F000001u);
  // This is the port kept in the settings and sent to clients. It is not the port the exporter
  // listens on, which the fixture passes to the constructor.
  EXPECT_EQ(exporter->Endpoint().port, 2010);
  EXPECT_FALSE(std::filesystem::exists(config)) << "nothing is written before a change";

  exporter->SetExportFlag(0, true);
  EXPECT_TRUE(exporter->SaveConfig());
  EXPECT_EQ(ReadAll(config),
            "\r\n[NAMES]\r\nEURUSD_BID=EURUSD_BID\r\nEURUSD_ASK=EURUSD_ASK\r\nEURUSD=1\r\n"
            "JPY_BID=JPY_BID\r\nJPY_ASK=JPY_ASK\r\nJPY=0\r\n[\\NAMES]\r\n"
            "\r\n[ADDRESS]\r\nADDRESS=127.0.0.1\r\nPORT=2010\r\n[\\ADDRESS]\r\n");

  // The limit counts bytes, not letters: these four Cyrillic letters take 8 bytes in UTF-8. A name
  // may have 19 bytes, since the 20th of its field is the closing zero.
  EXPECT_TRUE(exporter->SetAskName(0, "Евро"));
  EXPECT_FALSE(exporter->SetBidName(0, std::string(20, 'B'))) << "20 bytes do not fit the field";
  EXPECT_TRUE(exporter->SetBidName(0, std::string(19, 'B')));
  exporter->SetEndpoint({0x0A000002, 9000});
  exporter->SaveConfig();
  // The old exporter has to go before the next one is made, as both use the same port and file;
  // what the new one shows can then come from the file alone.
  exporter.reset();

  auto again = Make();
  EXPECT_EQ(again->Symbols()[0].exportFlag, 1);
  EXPECT_EQ(again->Symbols()[0].askName, "Евро");
  // GetAskName takes an instrument's id, while the setters and Symbols() go by row: id 1 is row 0
  // here. An unknown id gives an empty name.
  EXPECT_EQ(again->GetAskName(1), "Евро");
  EXPECT_EQ(again->GetAskName(99), "");
  EXPECT_EQ(again->Symbols()[0].bidName, std::string(19, 'B'));
  EXPECT_EQ(again->Endpoint().address, 0x0A000002u);
  EXPECT_EQ(again->Endpoint().port, 9000);
}

TEST_F(ExporterFixture, BadValuesInTheFileAreReadSafely) {
  {
    std::ofstream out(config, std::ios::binary);
    out << "\r\n[NAMES]\r\nEURUSD_BID=" << std::string(40, 'X') << "\r\nEURUSD=7\r\n[\\NAMES]\r\n"
        << "[ADDRESS]\r\nADDRESS=no.such.host\r\nPORT=abc\r\n[\\ADDRESS]\r\n";
  }
  auto exporter = Make();
  EXPECT_EQ(exporter->Symbols()[0].bidName, std::string(19, 'X')) << "a long name is cut to its field";
  // The flag is taken as the number in the file and is not reduced to 0 or 1.
  EXPECT_EQ(exporter->Symbols()[0].exportFlag, 7);
  // An address that cannot be resolved is held as all ones, and a port without digits as 0;
  // neither goes back to its default.
  EXPECT_EQ(exporter->Endpoint().address, 0xFFFFFFFFu);
  EXPECT_EQ(exporter->Endpoint().port, 0);
  const std::string wire = QuoteExporter::EncodeSymbols(exporter->Symbols());
  // One symbol takes 48 bytes: a 4-byte id, a 4-byte flag and two name fields of 20 bytes. The bid
  // name starts at byte 8, so its last byte is 8 + 19 = 27, which stays zero even after a name of
  // 19 bytes.
  ASSERT_EQ(wire.size(), 48u);
  EXPECT_EQ(wire[8 + 19], '\0') << "the name's field ends in a zero";
}

// A name is what the file keeps, so that the saved table reads the same:
// the file's reader drops the blanks around a value, so a long name cut
// where a blank falls last, or a name typed with blanks at its ends, is
// held without them.
TEST_F(ExporterFixture, ANameReadsBackAsItIsHeld) {
  // The first text has 20 bytes; its cut to 19 ends in a blank, which is dropped too, leaving 18.
  // In the second, 15 letters and 4 blanks fill the 19 bytes, so all four blanks go. The third is
  // cut after the R, and its inner blank stays. The first also has equals signs in its value, so
  // just the first one on the line may split key from value.
  const struct {
    const char* name;
    std::string inFile;  // the bid name in the file; empty: typed instead
    std::string typed;
    std::string held;
  } cases[] = {
      {"cut where a blank falls last", "aprrt= aprtrt= rt= t", "", "aprrt= aprtrt= rt="},
      {"cut where blanks fall last", std::string(15, 'A') + "    BB", "", std::string(15, 'A')},
      {"cut inside a word", "ABCDEFGHIJ KLMNOPQRSTU", "", "ABCDEFGHIJ KLMNOPQR"},
      {"typed with blanks around it", "", "  EUR USD ", "EUR USD"},
      {"typed as blanks only", "", "   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file saved by the previous case would otherwise be loaded and hide the default names.
    std::filesystem::remove(config);
    if (!c.inFile.empty()) {
      std::ofstream out(config, std::ios::binary);
      // The section name is in small letters, the lines end in a bare \n and there is no closing
      // mark, yet the value has to be read.
      out << "[names]\nEURUSD_BID=" << c.inFile << "\n";
    }
    auto exporter = Make();
    if (!c.typed.empty()) {
      ASSERT_TRUE(exporter->SetBidName(0, c.typed));
    }
    EXPECT_EQ(exporter->Symbols()[0].bidName, c.held);
    ASSERT_TRUE(exporter->SaveConfig());
    exporter.reset();
    // The held name is compared once more after a restart, which shows that saving and loading do
    // not change it.
    EXPECT_EQ(Make()->Symbols()[0].bidName, c.held);
  }
}

// The user's own lines in "export.cfg" survive the exporter's saves.
TEST_F(ExporterFixture, UnknownLinesOfTheFileSurviveASave) {
  {
    std::ofstream out(config, std::ios::binary);
    out << "; feed settings\r\n[NAMES]\r\nEURUSD=0\r\nnote to self\r\n[\\NAMES]\r\nplain line\r\n"
        << "[FEED]\r\nMODE=fast\r\n[\\FEED]\r\n";
  }
  auto exporter = Make();
  exporter->SetExportFlag(0, true);
  ASSERT_TRUE(exporter->SaveConfig());
  // A known key changes in its own place, and missing keys go to the end of their section, before
  // its closing mark. A missing section is added at the end of the file. Each section header gets
  // a blank line before it, even where the file had none.
  EXPECT_EQ(ReadAll(config),
            "; feed settings\r\n\r\n[NAMES]\r\nEURUSD=1\r\nnote to self\r\nEURUSD_BID=EURUSD_BID\r\n"
            "EURUSD_ASK=EURUSD_ASK\r\n[\\NAMES]\r\nplain line\r\n\r\n[FEED]\r\nMODE=fast\r\n[\\FEED]\r\n"
            "\r\n[ADDRESS]\r\nADDRESS=127.0.0.1\r\nPORT=2010\r\n[\\ADDRESS]\r\n");
}

TEST_F(ExporterFixture, AClientGetsTheEndpointAndTableThenTheTableAfterEachSave) {
  auto exporter = Make();
  net::TcpSocket client = Connect();
  ASSERT_TRUE(client.IsOpen());
  // The first 64 bytes are a 16-byte endpoint record followed by the 48 bytes of the one symbol.
  const std::string first = ReadBytes(client, 64);
  ASSERT_EQ(first.size(), 64u);
  // The record has the layout of sockaddr_in: family 2 in little-endian order, then the port and
  // address in network order and eight zero bytes. 0x07DA is 2010.
  EXPECT_EQ(platform::text::ToHex(first.substr(0, 16), false), "020007da7f0000010000000000000000");
  EXPECT_EQ(platform::text::ToHex(first.substr(16, 8), false), "0100000000000000");
  // The bid name starts at 16 + 8 = 24; the eleventh byte checks the zero that ends its ten
  // letters.
  EXPECT_EQ(first.substr(24, 11), std::string("EURUSD_BID\0", 11));

  exporter->SetExportFlag(0, true);
  exporter->SaveConfig();
  // After a save just the table is sent again, without the endpoint before it: id 1, and the flag
  // now 1.
  const std::string again = ReadBytes(client, 48);
  ASSERT_EQ(again.size(), 48u);
  EXPECT_EQ(platform::text::ToHex(again.substr(0, 8), false), "0100000001000000");
  EXPECT_EQ(ReadBytes(client, 1, 300ms), "") << "nothing more without a change";
}

// One client at a time, but the newest: a client that holds its connection
// (here sending garbage and never closing) cannot keep the next one out.
TEST_F(ExporterFixture, ANewClientTakesOverFromOneThatHoldsItsConnection) {
  auto exporter = Make();
  net::TcpSocket first = Connect();
  ASSERT_EQ(ReadBytes(first, 64).size(), 64u);
  const std::string garbage(256 * 1024, 'g');
  std::size_t sent = 0;
  // Sending stops at the first result other than Ok, such as full buffers, so the test cannot hang
  // if the exporter leaves the garbage unread.
  while (sent < garbage.size()) {
    const auto result = first.Send(garbage.data() + sent, garbage.size() - sent);
    if (result.status != net::IoStatus::Ok) break;
    sent += result.bytes;
  }
  EXPECT_GT(sent, 0u);

  net::TcpSocket second = Connect();
  ASSERT_TRUE(second.IsOpen());
  EXPECT_EQ(ReadBytes(second, 64).size(), 64u) << "served while the first still holds its connection";
  char byte = 0;
  net::IoResult end{};
  // The wait for the end is limited to 100 rounds of at most 100 ms. Either ending is accepted
  // below, because TCP may reset a connection that is closed with unread data instead of ending it
  // in order.
  for (int i = 0; i < 100; ++i) {
    end = first.Receive(&byte, 1);
    if (end.status != net::IoStatus::WouldBlock) break;
    net::WaitSocket(first, false, nullptr, 100ms);
  }
  EXPECT_TRUE(end.status == net::IoStatus::Closed || end.status == net::IoStatus::Failed)
      << "the older client is let go";

  exporter->SetExportFlag(0, true);
  exporter->SaveConfig();
  EXPECT_EQ(ReadBytes(second, 48).size(), 48u) << "changes go to the newer client";
}

TEST_F(ExporterFixture, ATakenPortIsTriedAgainAndAChangeWaitsForTheNextClient) {
  auto occupier = std::make_unique<net::Listener>();
  ASSERT_EQ(occupier->Listen(net::kLoopback, port, 5), 0);
  auto exporter = Make();
  exporter->SaveConfig();  // nobody listens yet: the change waits
  // Long enough for several bind attempts, at 100 ms apart, to fail while the port is taken.
  std::this_thread::sleep_for(300ms);
  // The port has to be free before Connect(), or the client would reach the occupier instead of
  // the exporter.
  occupier.reset();
  net::TcpSocket client = Connect();
  ASSERT_TRUE(client.IsOpen());
  // The sum is 16 + 48 + 48: a new client gets the usual opening, and then the table once more for
  // the save made while nobody was connected.
  EXPECT_EQ(ReadBytes(client, 112).size(), 112u) << "endpoint, table, and the table of the waiting change";
}

}  // namespace
