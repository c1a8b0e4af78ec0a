// Both port paths over real connections: a socket pair, a pseudo-terminal,
// a TCP connection made by the door and one it waits for; telnet and UTF-8.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "comm/comm_port.h"
#include "platform/pc/fossil_driver.h"
#include "tests/comm/comm_test_line.h"

namespace {

enum class Kind { SocketPair, Pty, TcpOut, Listen };

struct Param {
  Kind kind;
  bool fossil;
};

std::string Name(const ::testing::TestParamInfo<Param>& info) {
  static const char* kinds[] = {"SocketPair", "Pty", "TcpOut", "Listen"};
  return std::string(kinds[int(info.param.kind)]) + (info.param.fossil ? "Fossil" : "Internal");
}

int ListeningSocket(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 1);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

int ConnectTo(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  for (int i = 0; i < 2000; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

void UsePath(bool fossil) {
  Platform.interrupt14 = FossilDriverInterrupt;
  Platform.idle = RealIdle;
  if (fossil)
    CommUseFossil();
  else
    CommUseInternal();
}

// Opens COM1 over the kind of connection; returns the test's end.
int OpenOver(Kind kind, const std::string& options, int& keep) {
  int peer = -1;
  switch (kind) {
    case Kind::SocketPair: {
      int fds[2];
      socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
      keep = fds[0];
      peer = fds[1];
      LineSetConnection(1, "fd:" + std::to_string(fds[0]) + options);
      CommOpen(1);
      break;
    }
    case Kind::Pty: {
      int master, slave;
      char name[256];
      openpty(&master, &slave, name, nullptr, nullptr);
      LineSetConnection(1, name + options);
      CommOpen(1);
      close(slave);
      peer = master;
      break;
    }
    case Kind::TcpOut: {
      uint16_t port;
      const int listener = ListeningSocket(port);
      LineSetConnection(1, "tcp:127.0.0.1:" + std::to_string(port) + options);
      CommOpen(1);
      peer = accept(listener, nullptr, nullptr);
      close(listener);
      break;
    }
    case Kind::Listen: {
      uint16_t port;
      close(ListeningSocket(port));  // a free port
      LineSetConnection(1, "listen:" + std::to_string(port) + options);
      std::thread caller([&] { peer = ConnectTo(port); });
      CommOpen(1);
      caller.join();
      break;
    }
  }
  return peer;
}

class CommLineTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override { CommTestReset(); }
  void TearDown() override {
    LineCloseAll();
    if (peer >= 0) close(peer);
    if (keep >= 0) close(keep);
  }
  int peer = -1, keep = -1;
};

TEST_P(CommLineTest, BytesBothWaysThenCarrierLostOnHangUp) {
  UsePath(GetParam().fossil);
  peer = OpenOver(GetParam().kind, ",raw", keep);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(CommOpenOk());
  CommSetBaud(9600);
  EXPECT_TRUE(CommCarrierPresent());
  std::string all;
  for (int c = 0; c < 256; ++c) all += char(c);
  for (char c : all) CommSendByte(uint8_t(c));
  CommFlushOutput();
  PlatformFlush();
  EXPECT_EQ(ReadPeer(peer, all.size()), all);
  WritePeer(peer, std::string("ab\0\xFF\r", 5));
  std::string got;
  EXPECT_TRUE(Eventually([&] {
    while (CommDataAvailable()) got += char(CommReceiveByte());
    return got.size() >= 5;
  }));
  EXPECT_EQ(got, std::string("ab\0\xFF\r", 5));
  close(peer);
  peer = -1;
  EXPECT_TRUE(Eventually([] { return !CommCarrierPresent(); }));
  for (int i = 0; i < 100000; ++i) CommSendByte('x');  // a gone line never holds the door
  CommFlushOutput();
  PlatformFlush();
}

INSTANTIATE_TEST_SUITE_P(Kinds, CommLineTest,
                         ::testing::Values(Param{Kind::SocketPair, true}, Param{Kind::SocketPair, false},
                                           Param{Kind::Pty, true}, Param{Kind::Pty, false},
                                           Param{Kind::TcpOut, true}, Param{Kind::TcpOut, false},
                                           Param{Kind::Listen, true}, Param{Kind::Listen, false}),
                         Name);

// ---- telnet ----

struct TelnetClient {
  int fd;
  telnet_t* tn = nullptr;
  std::string data;
  std::vector<std::pair<int, int>> offers;  // (WILL/DO, option) received
  static void Event(telnet_t*, telnet_event_t* ev, void* user) {
    TelnetClient& c = *static_cast<TelnetClient*>(user);
    switch (ev->type) {
      case TELNET_EV_DATA: c.data.append(ev->data.buffer, ev->data.size); break;
      case TELNET_EV_SEND: WritePeer(c.fd, std::string(ev->data.buffer, ev->data.size)); break;
      case TELNET_EV_WILL: c.offers.push_back({TELNET_WILL, ev->neg.telopt}); break;
      case TELNET_EV_DO: c.offers.push_back({TELNET_DO, ev->neg.telopt}); break;
      default: break;
    }
  }
  explicit TelnetClient(int socket) : fd(socket) {
    // A standard client: lets the server echo and drop go-ahead, agrees to binary.
    static const telnet_telopt_t options[] = {{TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                              {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                              {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                              {-1, 0, 0}};
    tn = telnet_init(options, Event, 0, this);
  }
  ~TelnetClient() { telnet_free(tn); }
  void receive(size_t want, size_t wantOffers = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((data.size() < want || offers.size() < wantOffers) && std::chrono::steady_clock::now() < end) {
      const std::string raw = ReadPeer(fd, 1, 20);
      if (!raw.empty()) telnet_recv(tn, raw.data(), raw.size());
    }
  }
};

class CommTelnetTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { CommTestReset(); }
  void TearDown() override {
    LineCloseAll();
    if (peer >= 0) close(peer);
  }
  int peer = -1, keep = -1;
};

TEST_P(CommTelnetTest, ClientNegotiatesAndIacIsEscapedBothWays) {
  UsePath(GetParam());
  peer = OpenOver(Kind::TcpOut, "", keep);  // a socket speaks telnet unless ,raw
  ASSERT_GE(peer, 0);
  CommSetBaud(9600);
  TelnetClient client(peer);
  client.receive(0, 4);
  const std::vector<std::pair<int, int>> expected = {{TELNET_WILL, TELNET_TELOPT_ECHO},
                                                     {TELNET_WILL, TELNET_TELOPT_SGA},
                                                     {TELNET_WILL, TELNET_TELOPT_BINARY},
                                                     {TELNET_DO, TELNET_TELOPT_BINARY}};
  EXPECT_EQ(client.offers, expected);
  // The client's answers reach the door and are taken there, not delivered as data.
  EXPECT_FALSE(Eventually([] { return CommDataAvailable(); }, 50));
  for (char c : std::string("A\xFF" "B")) CommSendByte(uint8_t(c));
  CommFlushOutput();
  PlatformFlush();
  client.receive(3);
  EXPECT_EQ(client.data, "A\xFF" "B");
  telnet_send(client.tn, "x\xFFy\r", 4);  // doubled IAC on the wire
  std::string got;
  EXPECT_TRUE(Eventually([&] {
    while (CommDataAvailable()) got += char(CommReceiveByte());
    return got.size() >= 4;
  }));
  EXPECT_EQ(got, "x\xFFy\r");
}

INSTANTIATE_TEST_SUITE_P(Paths, CommTelnetTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Fossil" : "Internal");
                         });

class CommLineFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CommTestReset();
    UsePath(true);
  }
  void TearDown() override {
    unsetenv("HINGEWAY_UTF8");
    LineCloseAll();
  }
  std::string Drain(size_t want) {
    std::string got;
    Eventually([&] {
      while (CommDataAvailable()) got += char(CommReceiveByte());
      return got.size() >= want;
    });
    return got;
  }
};

TEST_F(CommLineFeaturesTest, TelnetLineEndsOfAClientNotInBinary) {
  PeerPair line(1, ",telnet");
  CommOpen(1);
  ASSERT_TRUE(CommOpenOk());
  ReadPeer(line.peer, 12, 50);
  WritePeer(line.peer, std::string("a\r\0b\r\nc", 7));
  EXPECT_EQ(Drain(5), "a\rb\rc");
  WritePeer(line.peer, "\xFF\xFB");  // split in the middle of IAC WILL BINARY
  WritePeer(line.peer, std::string("\x00\r\n", 3));
  EXPECT_EQ(Drain(2), "\r\n");  // binary now: the LF is data
}

TEST_F(CommLineFeaturesTest, Utf8TranslationBothWays) {
  struct Case {
    const char* options;
    const char* env;
  };
  for (const Case c : {Case{",raw,utf8", nullptr}, Case{",raw", "1"}}) {
    if (c.env) setenv("HINGEWAY_UTF8", c.env, 1);
    PeerPair line(1, c.options);
    CommOpen(1);
    ASSERT_TRUE(CommOpenOk());
    for (char ch : std::string("\xC4" "A\xDB\x1b[m\f")) CommSendByte(uint8_t(ch));
    CommFlushOutput();
    // A form feed reaches a UTF-8 terminal as clear-screen and home.
    EXPECT_EQ(ReadPeer(line.peer, 17), "\xE2\x94\x80" "A\xE2\x96\x88\x1b[m\x1b[2J\x1b[H");
    WritePeer(line.peer, "\xE2\x96");  // a character split over two reads
    Drain(0);
    WritePeer(line.peer, "\x88" "b\xC3\xA9\xE2\x82\xAC\xFF" "c");
    EXPECT_EQ(Drain(6), "\xDB" "b\x82??c");  // U+20AC has no CP437 form; a stray byte is "?"
    // The door's last words to the caller put the terminal's colours back.
    CommSendByte('z');
    LineClose(1);
    EXPECT_EQ(ReadPeer(line.peer, 5), "z\x1b[0m");
  }
}

TEST_F(CommLineFeaturesTest, Utf8IsOffByDefault) {
  PeerPair line(1);
  CommOpen(1);
  for (char ch : std::string("\xC4\f\x1b[1m")) CommSendByte(uint8_t(ch));
  CommFlushOutput();
  LineClose(1);
  // Every byte as the door sent it, and nothing added at the close.
  EXPECT_EQ(ReadPeer(line.peer, 7, 100), "\xC4\f\x1b[1m");
}

TEST_F(CommLineFeaturesTest, APeerThatTakesNothingHoldsAboutABuffersWorthAndAPurgeDropsOurs) {
  PeerPair line(1);
  CommOpen(1);
  ASSERT_TRUE(CommOpenOk());
  size_t handed = 0;
  while (LineHasRoom(1) && handed < 100000) {
    LinePutByte(1, 'x');
    ++handed;
  }
  EXPECT_LE(handed, 2048u);  // the sender is held at about a buffer's worth
  // What is still ours when the caller stops the display is dropped.
  for (int i = 0; i < 1000; ++i) LineQueueByte(1, 'y');
  EXPECT_EQ(LineOutputPending(1), 1000u);
  CommPurgeOutput();
  EXPECT_EQ(LineOutputPending(1), 0u);
  EXPECT_EQ(ReadPeer(line.peer, handed + 1, 200), std::string(handed, 'x'));
  CommSendByte('!');
  CommFlushOutput();
  EXPECT_EQ(ReadPeer(line.peer, 1), "!");
}

TEST_F(CommLineFeaturesTest, APurgeNeverCutsATelnetCommandOrADoubled255) {
  for (int round = 0; round < 8; ++round) {
    PeerPair line(1, ",telnet");
    CommOpen(1);
    ASSERT_TRUE(CommOpenOk());
    ASSERT_EQ(ReadPeer(line.peer, 12).size(), 12u);  // our opening requests
    WritePeer(line.peer, "\xFF\xFD\x18");       // a request to answer while the door sends
    for (int i = 0; i < 3000 + round * 37; ++i) LineQueueByte(1, 0xFF);
    LinePoll(1, true);
    while (LineHasRoom(1)) LinePutByte(1, 0xFF);
    CommPurgeOutput();
    std::string got = ReadPeer(line.peer, 1000000, 200);
    CommSendByte('!');
    CommFlushOutput();
    got += ReadPeer(line.peer, 1, 1000);
    // Whole pairs of 255 and the whole answer, then the next byte sent.
    size_t i = 0;
    bool answered = false;
    while (i < got.size()) {
      if (!answered && got.compare(i, 3, "\xFF\xFC\x18") == 0)
        answered = true, i += 3;
      else if (got.compare(i, 2, "\xFF\xFF") == 0)
        i += 2;
      else
        break;
    }
    EXPECT_TRUE(answered) << "round " << round;
    EXPECT_EQ(got.substr(i), "!") << "round " << round;
    LineCloseAll();
  }
}

// ",raw" on every kind of line speaks no telnet at all (a host that does
// telnet itself, or a bridge, has done it already): nothing goes out before
// the door's own bytes, a 255 goes out once, and what the caller sends,
// telnet commands and all, comes in byte for byte and unanswered.
TEST_F(CommLineFeaturesTest, ARawLineSpeaksNoTelnetOnAnyKind) {
  const std::string iac = "\xFF";
  // DO ECHO, WILL BINARY, a doubled 255, a whole subnegotiation, a key.
  const std::string callerSends = iac + "\xFD\x01" + iac + "\xFB\x00" + iac + iac + iac + "\xFA\x18\x01" + iac +
                                  "\xF0" + "x";
  std::string all;
  for (int c = 0; c < 256; ++c) all += char(c);
  struct Seen {
    std::string beforeOurs, ours, delivered, answered;
  };
  // One exchange over a line opened as COM1; peer is the caller's end.
  const auto exchange = [&](int peer) {
    Seen seen;
    seen.beforeOurs = ReadPeer(peer, 1, 100);
    for (char c : all) CommSendByte(uint8_t(c));
    CommFlushOutput();
    PlatformFlush();
    seen.ours = ReadPeer(peer, all.size() + 1, 300);
    WritePeer(peer, callerSends);
    Eventually([&] {
      while (CommDataAvailable()) seen.delivered += char(CommReceiveByte());
      return seen.delivered.size() >= callerSends.size();
    });
    PlatformFlush();
    seen.answered = ReadPeer(peer, 1, 100);
    return seen;
  };
  // Over a line of the kinds the door opens through OpenOver.
  const auto over = [&](Kind kind) {
    return [&, kind] {
      int keep = -1;
      const int peer = OpenOver(kind, ",raw", keep);
      const Seen seen = exchange(peer);
      LineCloseAll();
      close(peer);
      if (keep >= 0) close(keep);
      return seen;
    };
  };
  struct LineKind {
    const char* name;
    std::function<Seen()> run;
  };
  const LineKind kinds[] = {
      {"a local socket handed over (fd:)", over(Kind::SocketPair)},
      {"a TCP socket handed over (fd:), as a host's loopback pair",
       [&] {
         uint16_t port;
         const int listener = ListeningSocket(port);
         const int peer = ConnectTo(port);
         const int door = accept(listener, nullptr, nullptr);
         close(listener);
         LineSetConnection(1, "fd:" + std::to_string(door) + ",raw");
         CommOpen(1);
         const Seen seen = exchange(peer);
         LineCloseAll();
         close(door);
         close(peer);
         return seen;
       }},
      {"a connection out (tcp:)", over(Kind::TcpOut)},
      {"a caller waited for (listen:)", over(Kind::Listen)},
      {"a terminal device", over(Kind::Pty)},
      {"a socket as standard input and output (stdio)",
       [&] {
         int fds[2];
         socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
         // The test's own output waits until they are back.
         const int savedIn = dup(0), savedOut = dup(1);
         dup2(fds[0], 0);
         dup2(fds[0], 1);
         close(fds[0]);
         LineSetConnection(1, "stdio,raw");
         CommOpen(1);
         const Seen seen = exchange(fds[1]);
         LineCloseAll();
         dup2(savedIn, 0);
         dup2(savedOut, 1);
         close(savedIn);
         close(savedOut);
         close(fds[1]);
         return seen;
       }},
  };
  for (const LineKind& k : kinds) {
    SCOPED_TRACE(k.name);
    const Seen seen = k.run();
    EXPECT_EQ(seen.beforeOurs, "");
    EXPECT_EQ(seen.ours, all);
    EXPECT_EQ(seen.delivered, callerSends);
    EXPECT_EQ(seen.answered, "");
  }
}

int OptionOf(int fd, int level, int name) {
  int value = -1;
  socklen_t size = sizeof value;
  getsockopt(fd, level, name, &value, &size);
  return value;
}

// The options the door sets on a socket for its flight limit are the host's
// again once the line is closed: his own traffic on it afterwards is as fast
// as before.
TEST_F(CommLineFeaturesTest, TheHostsSocketComesBackWithItsOwnOptions) {
  struct Option {
    int level, name;
  };
  struct Case {
    const char* what;
    bool tcp;
    std::vector<std::pair<Option, int>> host;  // what the host set
  } cases[] = {
      {"a local socket", false, {{{SOL_SOCKET, SO_SNDBUF}, 50000}}},
      {"TCP", true, {{{IPPROTO_TCP, TCP_NODELAY}, 0}, {{IPPROTO_TCP, TCP_NOTSENT_LOWAT}, 12345}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int door = -1, peer = -1;
    if (c.tcp) {
      uint16_t port;
      const int listener = ListeningSocket(port);
      peer = ConnectTo(port);
      door = accept(listener, nullptr, nullptr);
      close(listener);
    } else {
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      door = fds[0], peer = fds[1];
    }
    std::vector<int> before;
    for (const auto& [option, value] : c.host) {
      ASSERT_EQ(setsockopt(door, option.level, option.name, &value, sizeof value), 0);
      before.push_back(OptionOf(door, option.level, option.name));
    }
    LineSetConnection(1, "fd:" + std::to_string(door) + ",raw");
    CommOpen(1);
    ASSERT_TRUE(CommOpenOk());
    std::vector<int> during;
    for (const auto& [option, value] : c.host) during.push_back(OptionOf(door, option.level, option.name));
    EXPECT_NE(during, before);  // the door sets its own while it runs
    for (char ch : std::string("bye")) CommSendByte(uint8_t(ch));
    LineClose(1);
    EXPECT_EQ(ReadPeer(peer, 3), "bye");
    std::vector<int> after;
    for (const auto& [option, value] : c.host) after.push_back(OptionOf(door, option.level, option.name));
    EXPECT_EQ(after, before);
    close(door);
    close(peer);
  }
}

TEST_F(CommLineFeaturesTest, PeerThatTakesNothingCountsAsLost) {
  LineSetStallLimit(100);
  PeerPair line(1);
  CommOpen(1);
  for (int i = 0; i < 4 * 1024 * 1024; ++i) CommSendByte('s');
  CommFlushOutput();
  EXPECT_FALSE(CommCarrierPresent());
}

// Asking is not reading: a caller who takes nothing but keeps sending telnet
// requests, each answered into the queue he does not read, is let go at the
// stall limit all the same, on both paths.
TEST(CommLineStallTest, ACallerWhoOnlyAsksIsLetGoAtTheStallLimit) {
  for (bool fossil : {true, false}) {
    SCOPED_TRACE(fossil ? "Fossil" : "Internal");
    CommTestReset();
    LineSetStallLimit(300);
    UsePath(fossil);
    int keep = -1;
    const int peer = OpenOver(Kind::TcpOut, ",telnet", keep);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(CommOpenOk());
    CommSetBaud(9600);
    std::atomic<bool> done{false};
    std::thread asker([&] {
      while (!done) {
        send(peer, "\xFF\xFD\x05", 3, MSG_DONTWAIT | MSG_NOSIGNAL);  // DO STATUS, answered WONT
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    alarm(60);  // a door held for ever fails the run instead of hanging it
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000000; ++i) CommSendByte('s');
    CommFlushOutput();
    alarm(0);
    done = true;
    asker.join();
    EXPECT_FALSE(CommCarrierPresent());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    LineCloseAll();
    close(peer);
  }
  LineSetStallLimit(60000);
}

}  // namespace
