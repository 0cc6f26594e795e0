/*
 * Tests who may use the service and how: token files and their hashes, listen addresses, bearer
 * headers, the rights of a token, Host and Origin checks, and limits on requests and connections.
 * Tokens read from a file are kept as digests with their rights, and the Authorizer turns a
 * request's header into an access level, which CheckRights then weighs against the kind of route.
 * Likewise CheckHost yields the host that CheckOrigin compares with. Several of these checks
 * return an optional refusal, so an empty result means that the request may go on. Mostly these
 * are tables of cases with the expected status or a part of the message.
 */
#include "service/access.h"
#include "service/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace service;

namespace {

// Tokens of exactly the least length each alphabet allows, and one short of it.
const std::string kHex32 = "0123456789abcdef0123456789ABCDEF";
// 31 hexadecimal digits carry 31 * 4 = 124 bits and fall short of the 128 required, while 32
// digits reach it exactly.
const std::string kHex31 = kHex32.substr(0, 31);
const std::string kB64_22 = "Zm9vYmFyLWJhei1xdXV4_g";
// At 6 bits a character, 22 characters make 132 bits and 21 only 126.
const std::string kB64_21 = kB64_22.substr(0, 21);
const std::string kOther = "kT2-secret_token-for-ro-use";

std::string Hex(const Sha256Digest& digest) {
    std::string text;
    // Room for two hexadecimal digits and the terminating null that snprintf adds.
    char byte[3];
    for (std::uint8_t b : digest) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        text.append(byte);
    }
    return text;
}

// A temporary token file of the given text and mode, removed with the object.
class TempTokenFile {
public:
    TempTokenFile(const std::string& text, mode_t mode) {
        // A writable array and not a literal, because mkstemp puts the name it chose in place of
        // the X characters. path_ is therefore set only after the call.
        char name[] = "/tmp/service_access_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            const ssize_t written = write(fd, text.data(), text.size());
            (void)written;
            close(fd);
        }
        // mkstemp creates the file for its owner alone, so the mode a test asks for is set here.
        // Unlike a mode given at creation, it is not narrowed by the process's umask.
        chmod(path_.c_str(), mode);
    }
    ~TempTokenFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Parses an address that the caller expects to be good. If it is not, the failure is recorded and
// a default address is returned, so the calling test goes on without dereferencing an empty
// optional.
ListenAddress Listen(const std::string& text) {
    const ListenParse parse = ParseListen(text);
    EXPECT_TRUE(parse.ok()) << text << ": " << parse.error;
    return parse.address.value_or(ListenAddress{});
}

} // namespace

TEST(Sha256, MatchesTheStandardsVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // The lengths are chosen around the 64-byte block. The 56-byte text leaves no room for the
    // padding byte and the 8-byte length, 56 + 1 + 8 = 65, and so takes two blocks; a million
    // bytes are exactly 15625 blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // 64 bytes: the padding needs a block of its own.
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // Traces the length only, since the longest input would fill the log with a million
        // characters.
        SCOPED_TRACE(c.input.size());
        EXPECT_EQ(Hex(Sha256(c.input)), c.digest);
    }
}

TEST(SameDigest, LooksAtEveryByte) {
    const Sha256Digest digest = Sha256(kHex32);
    EXPECT_TRUE(SameDigest(digest, Sha256(kHex32)));
    // The first and last byte and the two around the middle, so that a comparison covering only
    // one half of the 32 bytes is noticed.
    for (std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{31}}) {
        SCOPED_TRACE(at);
        Sha256Digest other = digest;
        // Flips a single bit, the smallest difference two digests can have.
        other[at] ^= 0x01;
        EXPECT_FALSE(SameDigest(digest, other));
    }
}

TEST(SameToken, ComparesWholeTokensWhateverTheirLengths) {
    struct Case {
        std::string a, b;
        bool same;
    };
    // Differences at either end, a prefix in both argument orders and an extra character: neither
    // the position nor the length of the mismatch may change the answer.
    const Case cases[] = {
        {kHex32, kHex32, true},
        {kHex32, kHex32.substr(0, 31) + "0", false}, // the last byte differs
        {kHex32, "1" + kHex32.substr(1), false},     // the first byte differs
        {kHex32, kHex32.substr(0, 16), false},       // a prefix
        {kHex32.substr(0, 16), kHex32, false},
        {kHex32, kHex32 + "0", false}, // longer by one
        {kHex32, "", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(SameToken(c.a, c.b), c.same);
    }
}

TEST(TokenFile, ReadsGoodFiles) {
    // Mixes what the parser must tolerate: a comment, an empty line, a CRLF ending, leading and
    // trailing blanks, and a tab between the rights and the token.
    const TokenFile file = ParseTokenFile("# integrators\n"
                                          "\n"
                                          "rw " +
                                          kHex32 +
                                          "\r\n"
                                          "  ro\t" +
                                          kB64_22 + "  \n");
    ASSERT_TRUE(file.ok()) << file.error;
    ASSERT_EQ(file.tokens.size(), 2u);
    EXPECT_EQ(file.tokens[0].rights, Rights::ReadWrite);
    // Comments and empty lines count too, so the number matches what an editor shows for the file.
    EXPECT_EQ(file.tokens[0].line, 3);
    // The entry holds the digest of the token, so the test hashes the expected text and compares
    // digests.
    EXPECT_TRUE(SameDigest(file.tokens[0].digest, Sha256(kHex32)));
    EXPECT_EQ(file.tokens[1].rights, Rights::ReadOnly);
    EXPECT_EQ(file.tokens[1].line, 4);
    EXPECT_TRUE(SameDigest(file.tokens[1].digest, Sha256(kB64_22)));
}

TEST(TokenFile, RefusesBadFilesNamingTheLineButNeverTheToken) {
    struct Case {
        std::string text;
        std::string error; // a part of the message
    };
    // Each text breaks one rule. The words "rw" and "ro" are case-sensitive, a line holds exactly
    // two fields, so a comment cannot follow a token, and a file without tokens is an error of its
    // own.
    const Case cases[] = {
        {"rw " + kHex31 + "\n", "line 1: a token needs at least 128 bits"},
        {"rw " + kB64_21 + "\n", "line 1: a token needs at least 128 bits"},
        // 31 hexadecimal digits are too few even though 22 other characters would do.
        {"# c\nro " + kHex31, "line 2: a token needs at least 128 bits"},
        {"rw " + kB64_22 + "+/==\n", "line 1: a token is made of the characters"},
        {"rw " + kHex32 + ".x\n", "line 1: a token is made of the characters"},
        {"rw " + std::string(257, 'a') + "\n", "line 1: a token has at most 256"},
        {"rw " + kHex32 + "\nro " + kOther + "\nro " + kHex32 + "\n",
         "line 3: the same token as line 1"},
        {"admin " + kHex32 + "\n", "line 1: not \"rw TOKEN\""},
        {"RW " + kHex32 + "\n", "line 1: not \"rw TOKEN\""},
        {"rw " + kHex32 + " " + kOther + "\n", "line 1: not \"rw TOKEN\""},
        {"rw " + kHex32 + " # mine\n", "line 1: not \"rw TOKEN\""},
        {"\n\nrw\n", "line 3: not \"rw TOKEN\""},
        {kHex32 + "\n", "line 1: not \"rw TOKEN\""},
        {"", "no token in it"},
        {"# only a comment\n\n", "no token in it"},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters because one of the tokens is 257 long.
        SCOPED_TRACE(c.text.substr(0, 60));
        const TokenFile file = ParseTokenFile(c.text);
        EXPECT_FALSE(file.ok());
        EXPECT_TRUE(file.tokens.empty());
        EXPECT_NE(file.error.find(c.error), std::string::npos) << file.error;
        // Searching for the first 12 characters also catches a message that quotes a token only in
        // part.
        for (const std::string& secret : {kHex32, kHex31, kB64_22, kB64_21, kOther}) {
            EXPECT_EQ(file.error.find(secret.substr(0, 12)), std::string::npos) << file.error;
        }
    }
}

TEST(TokenFile, ChecksTheFilesModeAndOwner) {
    struct Case {
        // The full mode as stat reports it, with the file type bits beside the permissions,
        // because directories and pipes are refused by type.
        mode_t mode;
        uid_t owner;
        std::string error; // empty: taken
    };
    // The user is a parameter of the check, so the result does not depend on who runs the tests.
    // Files owned by user 0 are taken as well as the user's own.
    const uid_t me = 1000;
    const Case cases[] = {
        {S_IFREG | 0600, me, ""},
        {S_IFREG | 0400, me, ""},
        {S_IFREG | 0600, 0, ""},
        {S_IFREG | 0644, me,
         "FILE may be read or changed by other users (mode 0644): chmod 600 FILE"},
        {S_IFREG | 0640, me, "(mode 0640): chmod 600 FILE"},
        {S_IFREG | 0602, me, "(mode 0602): chmod 600 FILE"},
        {S_IFREG | 0600, 1001, "FILE belongs to another user"},
        {S_IFDIR | 0700, me, "FILE is not a regular file"},
        {S_IFIFO | 0600, me, "FILE is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string problem = TokenFileModeProblem("FILE", c.mode, c.owner, me);
        // Handled apart, because find("") succeeds in every string and would let an unexpected
        // message pass.
        if (c.error.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.error), std::string::npos) << problem;
        }
    }
}

TEST(TokenFile, ReadsTheFileOnlyWhenOthersCannot) {
    const std::string text = "rw " + kHex32 + "\n";
    {
        // Each file lives in its own block and is removed at the closing brace, before the next
        // one is made.
        const TempTokenFile good(text, 0600);
        const TokenFile file = ReadTokenFile(good.path());
        EXPECT_TRUE(file.ok()) << file.error;
        EXPECT_EQ(file.tokens.size(), 1u);
    }
    {
        const TempTokenFile open(text, 0644);
        const TokenFile file = ReadTokenFile(open.path());
        EXPECT_FALSE(file.ok());
        EXPECT_TRUE(file.tokens.empty());
        // The message has to give the command with the real path, ready to be copied.
        std::string chmod = "chmod 600 ";
        chmod.append(open.path());
        EXPECT_NE(file.error.find(chmod), std::string::npos) << file.error;
    }
    {
        // One byte over the limit. The text is a single comment, so reading on would end in a
        // different error; the check for "larger than 64 KiB" tells the two apart.
        const TempTokenFile big(std::string(kMaxTokenFileSize + 1, '#'), 0600);
        const TokenFile file = ReadTokenFile(big.path());
        EXPECT_FALSE(file.ok());
        EXPECT_NE(file.error.find("larger than 64 KiB"), std::string::npos) << file.error;
    }
    {
        const TempTokenFile bad("ro " + kHex31 + "\n", 0600);
        const TokenFile file = ReadTokenFile(bad.path());
        EXPECT_FALSE(file.ok());
        // rfind with position 0 can match only at the start, so this demands that the message
        // begins with the path.
        EXPECT_EQ(file.error.rfind(bad.path(), 0), 0u) << file.error;
        EXPECT_NE(file.error.find("line 1"), std::string::npos) << file.error;
        EXPECT_EQ(file.error.find(kHex31.substr(0, 8)), std::string::npos) << file.error;
    }
    const TokenFile missing = ReadTokenFile("/nonexistent/tokens");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find("/nonexistent/tokens: "), std::string::npos);
    // A folder exists and can be opened, but it is not a regular file and has to fail like a
    // missing one.
    const TokenFile folder = ReadTokenFile("/tmp");
    EXPECT_FALSE(folder.ok());
}

TEST(Listen, ParsesAddressesAndNeedsATokenFileOffLoopback) {
    struct Case {
        std::string text;
        bool tokenFile;
        bool ok;
        bool loopback;
        std::uint16_t port;
        std::string error; // a part of it
    };
    const Case cases[] = {
        {"127.0.0.1:5380", false, true, true, 5380, ""},
        {"127.1.2.3:1", false, true, true, 1, ""},
        {"[::1]:5380", false, true, true, 5380, ""},
        {"localhost:65535", false, true, true, 65535, ""},
        {"LocalHost:80", false, true, true, 80, ""},
        {"0.0.0.0:5380", false, false, false, 0, "give --token-file FILE"},
        {"192.168.1.20:5380", false, false, false, 0, "192.168.1.20:5380 opens the service"},
        {"[::]:5380", false, false, false, 0, "[::]:5380 opens the service"},
        {"[::ffff:127.0.0.1]:5380", false, false, false, 0, "give --token-file FILE"},
        {"0.0.0.0:5380", true, true, false, 5380, ""},
        {"[fe80::1]:5380", true, true, false, 5380, ""},
        {"128.0.0.1:5380", true, true, false, 5380, ""},
        {"127.0.0.1", false, false, false, 0, "ADDRESS:PORT"},
        {"127.0.0.1:", false, false, false, 0, "1 to 65535"},
        {"127.0.0.1:0", false, false, false, 0, "1 to 65535"},
        {"127.0.0.1:65536", false, false, false, 0, "1 to 65535"},
        {"127.0.0.1:+80", false, false, false, 0, "1 to 65535"},
        {"127.0.0.1:5380x", false, false, false, 0, "1 to 65535"},
        {"::1:5380", false, false, false, 0, "ADDRESS:PORT"},
        {"[::1:5380", false, false, false, 0, "ADDRESS:PORT"},
        {"[127.0.0.1]:5380", false, false, false, 0, "not an IPv6 address"},
        {"[::1]5380", false, false, false, 0, "ADDRESS:PORT"},
        {":5380", false, false, false, 0, "ADDRESS:PORT"},
        {"example.com:5380", true, false, false, 0, "not a name"},
        {"127.0.0.256:5380", true, false, false, 0, "not a name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ListenParse parse = CheckListen(c.text, c.tokenFile);
        // Must agree before going on, since the branch for a good address dereferences
        // parse.address.
        ASSERT_EQ(parse.ok(), c.ok) << parse.error;
        if (c.ok) {
            EXPECT_EQ(parse.address->loopback, c.loopback);
            EXPECT_EQ(parse.address->port, c.port);
        } else {
            EXPECT_NE(parse.error.find(c.error), std::string::npos) << parse.error;
        }
    }
    // The text form puts the brackets back around an IPv6 address, without which the port could
    // not be told from its last group.
    EXPECT_EQ(Listen("[::1]:5380").text(), "[::1]:5380");
    EXPECT_EQ(Listen("127.0.0.1:5380").text(), "127.0.0.1:5380");
}

TEST(Bearer, ParsesTheHeaderStrictly) {
    struct Case {
        std::string value;
        std::optional<std::string> token;
    };
    // Only the scheme word ignores case. Exactly one space follows it, and the rest has to be a
    // token from the allowed alphabet, at most 256 characters long, with nothing after it.
    const Case cases[] = {
        {"Bearer " + kHex32, kHex32},
        {"bearer " + kB64_22, kB64_22},
        {"BEARER " + kB64_22, kB64_22},
        {"Bearer  " + kHex32, std::nullopt}, // two spaces
        {"Bearer\t" + kHex32, std::nullopt},
        {"Bearer " + kHex32 + " ", std::nullopt},
        {" Bearer " + kHex32, std::nullopt},
        {"Bearer " + kB64_22 + "==", std::nullopt}, // padding is not a token character
        {"Bearer " + kB64_22 + "/+", std::nullopt},
        {"Bearer ", std::nullopt},
        {"Bearer", std::nullopt},
        {"Basic " + kHex32, std::nullopt},
        {"Bearerx" + kHex32, std::nullopt},
        {kHex32, std::nullopt},
        {"Bearer " + std::string(257, 'a'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto token = ParseBearer(c.value);
        // After this both optionals are filled or both are empty, so checking one of them is
        // enough before dereferencing both.
        ASSERT_EQ(token.has_value(), c.token.has_value());
        if (token) {
            EXPECT_EQ(*token, *c.token);
        }
    }
}

TEST(Authorizer, DecidesRightsFromTheToken) {
    // The order matters below: a result names its token by position in this list, so kOther is 0,
    // kHex32 is 1 and kB64_22 is 2.
    const TokenFile file = ParseTokenFile("ro " + kOther + "\nrw " + kHex32 + "\nro " + kB64_22);
    ASSERT_TRUE(file.ok()) << file.error;
    const Authorizer withTokens(file.tokens);
    // Without tokens every request gets Access::Open, and a header that is sent anyway is not
    // looked at.
    const Authorizer without;
    struct Case {
        const Authorizer* authorizer;
        std::optional<std::string> header;
        Access access;
        int token;
    };
    const Case cases[] = {
        {&without, std::nullopt, Access::Open, -1},
        {&without, "Bearer " + kHex32, Access::Open, -1},
        {&withTokens, "Bearer " + kHex32, Access::ReadWrite, 1},
        {&withTokens, "bearer " + kOther, Access::ReadOnly, 0},
        {&withTokens, "Bearer " + kB64_22, Access::ReadOnly, 2},
        {&withTokens, std::nullopt, Access::Refused, -1},
        {&withTokens, "Bearer " + kHex32.substr(0, 31), Access::Refused, -1}, // a prefix
        {&withTokens, "Bearer " + kHex32 + "0", Access::Refused, -1},
        {&withTokens, "Bearer " + kHex31 + "X", Access::Refused, -1},
        {&withTokens, "Basic " + kHex32, Access::Refused, -1},
        {&withTokens, "Bearer", Access::Refused, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.value_or("(none)"));
        const Authorization result = c.authorizer->authorize(c.header);
        EXPECT_EQ(result.access, c.access);
        EXPECT_EQ(result.token, c.token);
        // A refusal comes with Access::Refused and with no other level, so a caller may test
        // either one.
        EXPECT_EQ(result.refusal.has_value(), c.access == Access::Refused);
        if (result.refusal) {
            EXPECT_EQ(result.refusal->status, 401);
            EXPECT_FALSE(result.refusal->message.empty());
            // The refusal must not echo the token that was sent, not even its beginning.
            EXPECT_EQ(result.refusal->message.find(kHex32.substr(0, 12)), std::string::npos);
        }
    }
    EXPECT_TRUE(withTokens.needsToken());
    EXPECT_FALSE(without.needsToken());
}

TEST(Rights, RefuseWritesAndAdminRoutesThatAreNotAllowed) {
    struct Case {
        Access access;
        RouteKind route;
        bool allowAdmin;
        int status; // 0: allowed
    };
    // A refused caller gets 401 whatever the route, and a caller whose rights do not reach gets
    // 403. Admin routes need both the right to write and allowAdmin: a read-only token is turned
    // away with the option on, and a read-write token with it off.
    const Case cases[] = {
        {Access::Open, RouteKind::Read, false, 0},
        {Access::Open, RouteKind::Write, false, 0},
        {Access::Open, RouteKind::Admin, false, 403},
        {Access::Open, RouteKind::Admin, true, 0},
        {Access::ReadOnly, RouteKind::Read, false, 0},
        {Access::ReadOnly, RouteKind::Write, false, 403},
        {Access::ReadOnly, RouteKind::Admin, true, 403},
        {Access::ReadWrite, RouteKind::Write, false, 0},
        {Access::ReadWrite, RouteKind::Admin, false, 403},
        {Access::ReadWrite, RouteKind::Admin, true, 0},
        {Access::Refused, RouteKind::Read, true, 401},
    };
    for (const Case& c : cases) {
        // Packs the three inputs into one number for the trace: access in the hundreds, route in
        // the tens and the admin flag in the units.
        SCOPED_TRACE(static_cast<int>(c.access) * 100 + static_cast<int>(c.route) * 10 +
                     c.allowAdmin);
        const Check check = CheckRights(c.access, c.route, c.allowAdmin);
        // An empty Check means allowed and is written as 0 in the table.
        EXPECT_EQ(check ? check->status : 0, c.status);
        if (check) {
            EXPECT_FALSE(check->message.empty());
        }
    }
    // The message names the option that would open the route, so the user learns how to change the
    // answer.
    EXPECT_NE(
        CheckRights(Access::ReadWrite, RouteKind::Admin, false)->message.find("--allow-admin"),
        std::string::npos);
}

TEST(Host, MustNameTheServiceWithItsPort) {
    struct Case {
        std::string listen;
        std::vector<std::string> allowHosts;
        // All Host headers of the request, because none at all and more than one are both errors.
        std::vector<std::string_view> host;
        int status; // 0: taken
    };
    const Case cases[] = {
        {"127.0.0.1:5380", {}, {"127.0.0.1:5380"}, 0},
        {"127.0.0.1:5380", {}, {"localhost:5380"}, 0},
        {"127.0.0.1:5380", {}, {"LOCALHOST:5380"}, 0},
        {"127.0.0.1:5380", {}, {"127.0.0.1"}, 403},      // port missing
        {"127.0.0.1:5380", {}, {"127.0.0.1:5381"}, 403}, // wrong port
        {"127.0.0.1:5380", {}, {"127.0.0.2:5380"}, 403},
        {"127.0.0.1:5380", {}, {"[::1]:5380"}, 403},
        // DNS rebinding: a page's own name pointed at 127.0.0.1.
        {"127.0.0.1:5380", {}, {"attacker.example:5380"}, 403},
        {"127.0.0.1:5380", {}, {"localhost.attacker.example:5380"}, 403},
        {"127.0.0.1:5380", {"rack.local"}, {"Rack.Local:5380"}, 0},
        {"127.0.0.1:5380", {"rack.local"}, {"rack.local"}, 403},
        {"127.0.0.1:5380", {"rack.local"}, {"rack.local.evil:5380"}, 403},
        {"[::1]:5380", {}, {"[::1]:5380"}, 0},
        {"[::1]:5380", {}, {"[0:0:0:0:0:0:0:1]:5380"}, 0},
        {"[::1]:5380", {}, {"localhost:5380"}, 0},
        {"[::1]:5380", {}, {"::1:5380"}, 400},
        {"[::1]:5380", {}, {"[::1]"}, 403},
        {"[::1]:5380", {}, {"127.0.0.1:5380"}, 403},
        {"[fe80::1]:5380", {}, {"[FE80::1]:5380"}, 0},
        {"localhost:5380", {}, {"[::1]:5380"}, 0},
        {"localhost:5380", {}, {"127.0.0.1:5380"}, 0},
        {"192.168.1.20:5380", {}, {"192.168.1.20:5380"}, 0},
        {"192.168.1.20:5380", {}, {"localhost:5380"}, 403},
        {"0.0.0.0:5380", {}, {"192.168.1.20:5380"}, 0},
        {"0.0.0.0:5380", {}, {"[fe80::1]:5380"}, 403},
        {"0.0.0.0:5380", {}, {"dsp-rack:5380"}, 403},
        {"0.0.0.0:5380", {"dsp-rack"}, {"dsp-rack:5380"}, 0},
        {"[::]:5380", {}, {"[fe80::1]:5380"}, 0},
        {"[::]:5380", {}, {"10.0.0.5:5380"}, 0},
        // The default port of http may go unwritten, and only it.
        {"127.0.0.1:80", {}, {"127.0.0.1"}, 0},
        {"127.0.0.1:80", {}, {"127.0.0.1:80"}, 0},
        {"127.0.0.1:80", {}, {"127.0.0.1:8080"}, 403},
        {"127.0.0.1:5380", {}, {}, 400},
        {"127.0.0.1:5380", {}, {"127.0.0.1:5380", "127.0.0.1:5380"}, 400},
        {"127.0.0.1:5380", {}, {""}, 400},
        {"127.0.0.1:5380", {}, {"127.0.0.1:port"}, 400},
        {"127.0.0.1:5380", {}, {"127.0.0.1:5380/x"}, 400},
        {"127.0.0.1:5380", {}, {"user@127.0.0.1:5380"}, 400},
        {"127.0.0.1:5380", {}, {"[fe80::1%25eth0]:5380"}, 400},
    };
    for (const Case& c : cases) {
        // The list may be empty, so the first header is read only after checking.
        SCOPED_TRACE(c.listen + " / " + (c.host.empty() ? "(none)" : std::string(c.host[0])));
        const HostRules rules{Listen(c.listen), c.allowHosts};
        const HostCheck check = CheckHost(c.host, rules);
        EXPECT_EQ(check.refusal ? check.refusal->status : 0, c.status)
            << (check.refusal ? check.refusal->message : "");
        // The parsed host is present exactly when the request was taken; the origin check builds
        // on it.
        EXPECT_EQ(check.host.has_value(), c.status == 0);
        if (check.refusal) {
            // Each refusal names the address the service listens on, which tells the user what to
            // ask for.
            EXPECT_NE(check.refusal->message.find(rules.listen.text()), std::string::npos);
        }
    }
    // A forgotten port gets its own explanation, though its status is the same 403 as for a wrong
    // name.
    const HostCheck noPort = CheckHost({"127.0.0.1"}, HostRules{Listen("127.0.0.1:5380"), {}});
    ASSERT_TRUE(noPort.refusal);
    EXPECT_NE(noPort.refusal->message.find("has no port"), std::string::npos);
}

TEST(Origin, IsTheServicesOwnOrAnAllowedOne) {
    const std::vector<std::string> allowed = {"https://panel.example", "http://10.0.0.9:8000"};
    struct Case {
        std::string listen;
        std::string_view host;
        // An empty optional is a request without an Origin header, which is taken; a header with
        // empty text is refused.
        std::optional<std::string> origin;
        int status; // 0: taken
        bool cors;
    };
    const Case cases[] = {
        {"127.0.0.1:5380", "127.0.0.1:5380", std::nullopt, 0, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "http://127.0.0.1:5380", 0, false},
        {"127.0.0.1:5380", "localhost:5380", "http://localhost:5380", 0, false},
        {"127.0.0.1:5380", "localhost:5380", "HTTP://LocalHost:5380", 0, false},
        // Another name of the same service is another origin.
        {"127.0.0.1:5380", "localhost:5380", "http://127.0.0.1:5380", 403, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "http://127.0.0.1:5381", 403, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "https://127.0.0.1:5380", 403, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "http://127.0.0.1", 403, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "http://127.0.0.1:5380/", 403, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "null", 403, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "http://attacker.example", 403, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "", 403, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "https://panel.example", 0, true},
        {"127.0.0.1:5380", "127.0.0.1:5380", "http://10.0.0.9:8000", 0, true},
        // Exactly, byte for byte.
        {"127.0.0.1:5380", "127.0.0.1:5380", "https://Panel.example", 403, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "https://panel.example/", 403, false},
        {"127.0.0.1:5380", "127.0.0.1:5380", "https://panel.example.evil", 403, false},
        {"[::1]:5380", "[::1]:5380", "http://[::1]:5380", 0, false},
        {"[::1]:5380", "[::1]:5380", "http://::1:5380", 403, false},
        {"127.0.0.1:5380", "localhost:5380", "http://[localhost]:5380", 403, false},
        {"127.0.0.1:80", "127.0.0.1", "http://127.0.0.1", 0, false},
        {"127.0.0.1:80", "127.0.0.1:80", "http://127.0.0.1", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listen + " / " + std::string(c.host) + " / " + c.origin.value_or("(none)"));
        // The host has to be checked first, because the origin is compared with the host found
        // here and not with the listen address.
        const HostCheck host = CheckHost({c.host}, HostRules{Listen(c.listen), {}});
        ASSERT_TRUE(host.host.has_value());
        const OriginCheck check = CheckOrigin(c.origin, *host.host, allowed);
        EXPECT_EQ(check.refusal ? check.refusal->status : 0, c.status);
        EXPECT_EQ(check.cors, c.cors);
        const auto headers = CorsHeaders(check, c.origin.value_or(""), true);
        // A request from the service's own page, or without an origin, needs no CORS headers and
        // gets none, even when it is asked about as a preflight.
        EXPECT_EQ(headers.empty(), !c.cors);
        if (c.cors) {
            EXPECT_EQ(headers.front().first, "Access-Control-Allow-Origin");
            // The header repeats the one origin that was allowed and not a wildcard.
            EXPECT_EQ(headers.front().second, *c.origin);
        }
    }
}

TEST(AllowedNames, AreRefusedAtStartWhenTheyCouldNeverMatch) {
    struct Case {
        std::string value;
        bool ok;
    };
    // A name is given bare: without port, brackets, underscore, wildcard or empty label. The port
    // is added by the service, so a value holding one could not match.
    const Case hosts[] = {
        {"rack.local", true},       {"DSP-Rack", true}, {"10.0.0.5", true},
        {"rack.local:5380", false}, {"[::1]", false},   {"", false},
        {"rack..local", false},     {"rack_1", false},  {"*.example", false},
    };
    for (const Case& c : hosts) {
        SCOPED_TRACE(c.value);
        // The function returns the reason as text, and an empty text means the value is usable.
        EXPECT_EQ(AllowHostProblem(c.value).empty(), c.ok) << AllowHostProblem(c.value);
    }
    // Browsers send an origin as lower-case scheme and host with an optional port and nothing
    // after it. As the comparison is byte for byte, a capital letter or a trailing slash would
    // keep the entry from ever matching, so it is reported at start.
    const Case origins[] = {
        {"https://panel.example", true},
        {"http://10.0.0.9:8000", true},
        {"http://[fe80::1]:8000", true},
        {"https://panel.example/", false},
        {"https://panel.example/app", false},
        {"https://Panel.example", false},
        {"HTTPS://panel.example", false},
        {"https://panel.example:0", false},
        {"https://panel.example:99999", false},
        {"ftp://panel.example", false},
        {"panel.example", false},
        {"https://", false},
        {"https://user@panel.example", false},
        {"*", false},
        {"null", false},
    };
    for (const Case& c : origins) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AllowOriginProblem(c.value).empty(), c.ok) << AllowOriginProblem(c.value);
    }
}

TEST(CorsHeaders, NameMethodsAndHeadersOnlyForAPreflight) {
    // Stands for an origin that was found in the list: no refusal, and cors set.
    const OriginCheck allowed{std::nullopt, true};
    const auto simple = CorsHeaders(allowed, "https://panel.example", false);
    const auto preflight = CorsHeaders(allowed, "https://panel.example", true);
    auto has = [](const auto& headers, const std::string& name) {
        return std::any_of(headers.begin(), headers.end(),
                           [&](const auto& header) { return header.first == name; });
    };
    EXPECT_TRUE(has(simple, "Access-Control-Allow-Origin"));
    EXPECT_FALSE(has(simple, "Access-Control-Allow-Headers"));
    EXPECT_TRUE(has(preflight, "Access-Control-Allow-Methods"));
    EXPECT_TRUE(has(preflight, "Access-Control-Allow-Headers"));
    // A default OriginCheck carries no permission, so even a preflight gets no headers.
    EXPECT_TRUE(CorsHeaders(OriginCheck{}, "https://panel.example", true).empty());
}

TEST(RateLimiter, RefillsAtTheRateByTheGivenClock) {
    auto now = std::chrono::steady_clock::time_point{};
    // Two requests a second on average, three at once. The clock is a lambda that reads the local
    // variable, so the test moves time by changing now and never has to sleep.
    RateLimiter limiter(2.0, 3.0, [&] { return now; });
    // A full bucket of three, then refused.
    for (int i = 0; i < 3; ++i) {
        // An empty result means that the request was let through, so EXPECT_FALSE is the good case
        // here.
        EXPECT_FALSE(limiter.take(TokenKey(0))) << i;
    }
    const Check refused = limiter.take(TokenKey(0));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_NE(refused->message.find("at most 2 a second"), std::string::npos) << refused->message;
    // The next request is due in 1 / 2 = 0.5 seconds, but the answer is in whole seconds and is
    // rounded up.
    EXPECT_EQ(refused->retryAfter, 1);
    // Another key has its own bucket.
    EXPECT_FALSE(limiter.take(ConnectionKey(7)));
    // Half a second gives one request back at 2 a second, not more.
    now += std::chrono::milliseconds(499);
    // 499 ms bring 0.998 of a request, which is not enough. Being refused costs nothing: one more
    // millisecond completes the request that the next call takes.
    EXPECT_TRUE(limiter.take(TokenKey(0)));
    now += std::chrono::milliseconds(1);
    EXPECT_FALSE(limiter.take(TokenKey(0)));
    EXPECT_TRUE(limiter.take(TokenKey(0)));
    // A long rest fills the bucket to its size only.
    now += std::chrono::seconds(60);
    // A minute at 2 a second would make 120 requests, but the bucket stops at 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(limiter.take(TokenKey(0))) << i;
    }
    EXPECT_TRUE(limiter.take(TokenKey(0)));
    // One request every five seconds: told to come back in five, then in two.
    RateLimiter slow(0.2, 1.0, [&] { return now; });
    EXPECT_FALSE(slow.take(TokenKey(1)));
    // The bucket holds one request and is empty now; at 0.2 a second the next is due in 1 / 0.2 =
    // 5 seconds.
    EXPECT_EQ(slow.take(TokenKey(1))->retryAfter, 5);
    now += std::chrono::seconds(3);
    // Three seconds brought back 0.6 of a request; the missing 0.4 takes another 2 seconds.
    EXPECT_EQ(slow.take(TokenKey(1))->retryAfter, 2);
    // A forgotten key starts full again.
    limiter.forget(TokenKey(0));
    EXPECT_FALSE(limiter.take(TokenKey(0)));
}

TEST(ConnectionCounter, HoldsEachKeyToTheCap) {
    // At most two connections may be open at once for each key.
    ConnectionCounter counter(2);
    EXPECT_FALSE(counter.open(TokenKey(0)));
    EXPECT_FALSE(counter.open(TokenKey(0)));
    const Check refused = counter.open(TokenKey(0));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    // The refused attempt is not counted, so the caller has nothing to close for it.
    EXPECT_EQ(counter.count(TokenKey(0)), 2);
    // Another key has a count of its own and is not affected by the full one.
    EXPECT_FALSE(counter.open("token:1"));
    counter.close(TokenKey(0));
    EXPECT_EQ(counter.count(TokenKey(0)), 1);
    // Closing one connection freed a place, so the same key may open again.
    EXPECT_FALSE(counter.open(TokenKey(0)));
    counter.close("token:9"); // never opened: nothing to count down
    EXPECT_EQ(counter.count("token:9"), 0);
    // A cap of 0 refuses the very first connection and leaves the count at 0.
    ConnectionCounter none(0);
    EXPECT_TRUE(none.open("conn:1"));
    EXPECT_EQ(none.count("conn:1"), 0);
}
