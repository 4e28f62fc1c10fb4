// The app's private channel to its review service: the credential, the
// owner-only record of the running service, and the proof a service gives
// before the app uses it; then two users' services on one machine, as real
// processes, neither reachable with the other's credential nor taken for the other's.
#include "review_channel.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "service_process.hpp"

namespace duskfern {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(ReviewCredential, IsThirtyTwoRandomBytesInHexAndNeverRepeats) {
    std::set<std::string> seen;
    for (int k = 0; k < 8; ++k) {
        const auto credential = make_credential();
        ASSERT_TRUE(credential) << credential.error();
        EXPECT_EQ(credential->size(), 64u);
        EXPECT_EQ(credential->find_first_not_of("0123456789abcdef"), std::string::npos) << *credential;
        seen.insert(*credential);
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(ServiceRecord, IsWrittenOwnerOnlyAtOnceAndReadBack) {
    const fs::path runtime = fresh_dir("record-runtime");
    const fs::path dir = private_runtime_dir(runtime);
    const service_record record{41234, 4321, "ab12"};
    ASSERT_TRUE(write_record(dir, record));
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir / service_record_name), 0600u);
    EXPECT_EQ(read_record(dir), record);
    // Replaced whole, and no temporary file is left beside it.
    ASSERT_TRUE(write_record(dir, {41235, 4322, "cd34"}));
    EXPECT_EQ(read_record(dir)->port, 41235);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // Removed only by the start that wrote it.
    remove_record(dir, 4321);
    EXPECT_TRUE(read_record(dir));
    remove_record(dir, 4322);
    EXPECT_FALSE(fs::exists(dir / service_record_name));
}

TEST(ServiceRecord, NarrowsAnOpenFolderAndIgnoresAnythingOthersCouldHaveWritten) {
    const fs::path runtime = fresh_dir("record-open");
    const fs::path dir = private_runtime_dir(runtime);
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0777);
    ASSERT_TRUE(write_record(dir, {41234, 1, "tok"}));
    EXPECT_EQ(mode_of(dir), 0700u) << "a folder open to others is narrowed before the record goes in";

    ::chmod((dir / service_record_name).c_str(), 0644);
    EXPECT_FALSE(read_record(dir)) << "a record others may read is not trusted";
    ::chmod((dir / service_record_name).c_str(), 0620);
    EXPECT_FALSE(read_record(dir)) << "nor one others may write";

    // A link in place of the record or of the folder is never followed.
    const fs::path elsewhere = fresh_dir("record-elsewhere");
    ASSERT_TRUE(write_record(elsewhere, {41234, 1, "tok"}));
    fs::remove(dir / service_record_name);
    fs::create_symlink(elsewhere / service_record_name, dir / service_record_name);
    EXPECT_FALSE(read_record(dir));
    const fs::path linked = runtime / "linked";
    fs::create_directory_symlink(elsewhere, linked);
    EXPECT_FALSE(prepare_private_dir(linked));
    EXPECT_FALSE(write_record(linked, {41234, 1, "tok"}));
}

TEST(ServiceRecord, ReadsOnlyAWholeRecord) {
    for (const char* text : {"", "[]", R"({"port":8788,"pid":1})", R"({"port":0,"pid":1,"token":"t"})",
                             R"({"port":70000,"pid":1,"token":"t"})", R"({"port":8788,"pid":1,"token":""})",
                             R"({"port":"8788","pid":1,"token":"t"})", "{\"port\":8788,"})
        EXPECT_FALSE(parse_record(text)) << text;
    EXPECT_EQ(parse_record(R"({"port":8788,"pid":12,"token":"t"})"), (service_record{8788, 12, "t"}));
}

std::string answer_with(const std::string& body, const std::string& status = "200 OK") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n\r\n" + body;
}

TEST(OwnerProof, HoldsOnlyForTheCredentialThePortAndTheChallengeAsked) {
    const std::string challenge(64, 'a');
    const std::string proof = owner_proof("credential", 8788, challenge);
    EXPECT_TRUE(proof_holds(answer_with(R"({"proof":")" + proof + "\"}"), "credential", 8788, challenge));
    struct row {
        const char* name;
        std::string answer;
    };
    for (const row& r : {
             row{"another credential's", answer_with(R"({"proof":")" + owner_proof("other", 8788, challenge) + "\"}")},
             row{"relayed from another port",
                 answer_with(R"({"proof":")" + owner_proof("credential", 8789, challenge) + "\"}")},
             row{"an old challenge's",
                 answer_with(R"({"proof":")" + owner_proof("credential", 8788, std::string(64, 'b')) + "\"}")},
             row{"a refusal", answer_with(R"({"proof":")" + proof + "\"}", "401 Unauthorized")},
             row{"any answer at all", answer_with(R"({"status":"ok","packs":[]})")},
             row{"a truncated proof", answer_with(R"({"proof":")" + proof.substr(0, 63) + "\"}")},
             row{"nothing", ""},
         })
        EXPECT_FALSE(proof_holds(r.answer, "credential", 8788, challenge)) << r.name;
    EXPECT_TRUE(proof_request(8788, challenge).starts_with("GET /v1/proof?challenge=" + challenge + " HTTP/1.1\r\n"));
    EXPECT_EQ(proof_request(8788, challenge).find("Authorization"), std::string::npos)
        << "the credential is never sent to a service that has not proved it holds it";
}

/// One user's service as the app starts it: its credential on standard input, recorded in
/// that user's runtime directory.
struct user_service {
    std::string credential = make_credential().value_or("");
    fs::path records;
    review::testing::service_process process;

    explicit user_service(const std::string& name)
        : records(private_runtime_dir(fresh_dir(name))),
          process({"--port", "0", "--data", REVIEW_DATA_DIR, "--token-stdin", "--user-packs",
                   (fs::path(::testing::TempDir()) / (name + "-packs")).string()},
                  true, credential + "\n") {
        EXPECT_TRUE(write_record(records, {process.port, process.pid, credential}));
    }
    int port() const { return process.port; }
};

int status_of(const std::string& answer) {
    return answer.starts_with("HTTP/1.1 ") && answer.size() >= 12 ? std::stoi(answer.substr(9, 3)) : -1;
}

std::string request(const std::string& line, int port, const std::string& credential, const std::string& body = "") {
    return line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nOrigin: app://main\r\nAuthorization: Bearer " + credential +
           "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST(TwoUsersOnOneMachine, NeitherReachesTheOthersServiceNorTakesItForItsOwn) {
    const user_service first("user-a");
    const user_service second("user-b");
    ASSERT_GT(first.port(), 0) << first.process.output;
    ASSERT_GT(second.port(), 0) << second.process.output;
    const std::string submission = R"({"docId":"x","config":{},"assets":[],"paragraphs":[]})";
    for (const auto& [own, other] : {std::pair{&first, &second}, std::pair{&second, &first}}) {
        // Its own app's requests are answered; the other app's credential is refused on every route.
        EXPECT_EQ(
            status_of(loopback_exchange(own->port(), request("GET /v1/health", own->port(), own->credential), 2s)),
            200);
        for (const auto& [line, body] : std::vector<std::pair<std::string, std::string>>{
                 {"POST /v1/reviews", submission},
                 {"GET /v1/health", ""},
                 {"GET /v1/packs", ""},
                 {"PUT /v1/packs/kb-sh/9.0.0", "{}"},
                 {"DELETE /v1/packs/kb-sh", ""},
                 {"GET /v1/reviews/rv_0", ""},
             })
            EXPECT_EQ(
                status_of(loopback_exchange(own->port(), request(line, own->port(), other->credential, body), 2s)), 401)
                << line << " with the other user's credential";
        // Its own record's service proves itself; the other's does not prove to hold this credential.
        EXPECT_EQ(adoptable_service(own->records, 2s)->port, own->port());
        EXPECT_TRUE(service_proves(own->port(), own->credential, 2s));
        EXPECT_FALSE(service_proves(other->port(), own->credential, 2s));
    }
    // The first user's service ended and the second user's now holds the port its record names:
    // the record's credential is not proved there, so the first user's app does not use it.
    ASSERT_TRUE(write_record(first.records, {second.port(), 1, first.credential}));
    EXPECT_FALSE(adoptable_service(first.records, 2s));
}

TEST(TwoUsersOnOneMachine, AServiceThatAnswersAnythingIsNotTakenForTheUsers) {
    // A liar: whatever it is asked, it answers 200 with a proof-shaped answer.
    const int port = free_loopback_port();
    ASSERT_GT(port, 0);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(listener, 8);
    std::thread liar([listener] {
        for (int k = 0; k < 2; ++k) {
            const int c = ::accept(listener, nullptr, nullptr);
            if (c < 0) return;
            char buffer[4096];
            (void)::recv(c, buffer, sizeof buffer, 0);
            const std::string answer =
                answer_with(R"({"status":"ok","packs":[],"proof":")" + std::string(64, '0') + "\"}");
            (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    });
    const fs::path records = private_runtime_dir(fresh_dir("user-liar"));
    const std::string credential = make_credential().value_or("x");
    ASSERT_TRUE(write_record(records, {port, 1, credential}));
    EXPECT_FALSE(adoptable_service(records, 2s));
    EXPECT_FALSE(service_proves(port, credential, 2s));
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    liar.join();
}

}  // namespace
}  // namespace duskfern
