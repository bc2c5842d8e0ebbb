// The program as an administrator runs it, on machines with one fault each.

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <testing/comes_true.h>
#include <testing/platform.h>
#include <testing/programs.h>

#include "base/manager_files.h"
#include "diagnosis/checks.h"
#include "encrypted_model.h"
#include "http_server.h"
#include "inference/protocol.h"
#include "temporary_folder.h"
#include "utils/command.h"
#include "utils/file_lock.h"
#include "utils/json.h"

namespace tavo::vms_server_plugins::analytics::orlix
{

using testing::HasSubstr;

class Doctor : public testing::Test
{
protected:
    Doctor()
    {
        m_server.handlers.Get(
            "/hangs",
            [](const httplib::Request&, httplib::Response&)
            { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
        m_server.handlers.Get(
            ".*",
            [](const httplib::Request&, httplib::Response& response)
            { response.set_content("", "text/plain"); });
        m_server.start();
        writeIni("");
    }

    void writeIni(const std::string& lines) const
    {
        m_folder.write(
            "tavo_orlix_manager_plugin.ini",
            "WorkingDirectory=" + m_folder.path("w") + "\nCloudAPI=" + m_server.url("") +
                "\nRuntimesStorageURL=" + m_server.url("/runtimes") +
                "\nOrlixManagerStorageURL=" + m_server.url("/manager") + "\n" + lines);
    }

    [[nodiscard]] static CommandResult run(const std::string& options = "")
    {
        return runCommand("\"" TAVO_ORLIX_DOCTOR "\" " + options, kUnpackLimit);
    }

    const TemporaryFolder m_folder;
    const ScopedTempPath m_temp{m_folder.path()};
    const test_support::ScopedVariable m_iniFolder{"TAVO_INI_DIR", m_folder.path()};
    LoopbackHttpServer m_server;
};

TEST_F(Doctor, FindsEachFault)
{
    const std::string etc = "w/orlix_manager";
    const std::string model =
        R"([{"UUID": "7", "Name": "People", "MimeType": "m", "Downloads": [{"RuntimeArchitecture": "m",
            "Url": "http://x/people.bin", "Encrypted": true}]},
           {"UUID": "8", "Name": "Cars", "MimeType": "m", "Downloads": [{"RuntimeArchitecture": "m",
            "Url": "http://x/cars.bin", "Encrypted": false}]})";
    const std::string key(32, 'k');
    const TestCertificate certificate;
    LoopbackHttpsServer untrusted(certificate);
    untrusted.handlers.Get(".*", [](const httplib::Request&, httplib::Response&) {});
    untrusted.start();
    const struct
    {
        const char* name;
        std::string file; // is written; empty: these are lines of the ini file
        std::string content;
        const char* line;
        const char* end = ""; // of that line, where words of others stand before it
    } kCases[] = {
        {"cloud away", "", "CloudAPI=http://127.0.0.1:1\n",
         "Cloud: http://127.0.0.1:1, could not be reached: Failed to connect to 127.0.0.1",
         "[bad]"},
        {"cloud hangs", "", "HTTPRequestTimeout=1\nCloudAPI=" + m_server.url("/hangs") + "\n",
         "/hangs, could not be reached: ", "[bad]"},
        // A name that nobody has to be asked for.
        {"storage away", "", "RuntimesStorageURL=http://" + std::string(64, 'x') + "\n",
         "xxx/, could not be reached: Could not resolve host", "[bad]"},
        {"certificate", "", "CloudAPI=" + untrusted.url("") + "\n",
         " ms, its certificate is not trusted: SSL certificate problem", "[bad]"},
        {"certificate of an authority that is known", "",
         "CloudAPI=" + untrusted.url("") + "\ncaBundle=" + certificate.caFile() + "\n",
         " ms, certificate trusted [good]"},
        {"certificate that is not checked", "", "RuntimesStorageURL=" + untrusted.url("") + "\n",
         ", its certificate is not trusted: SSL certificate problem", "[attention]"},
        {"word for a number", "", "HTTPRequestTimeout=soon\n",
         "needs a whole number, not \"soon\"; 3 is used instead, a mistake [attention]"},
        {"unknown key", "", "HTTPTimeout=3\n",
         "unknown option HTTPTimeout; ignored, a mistake [attention]"},
        {"no line", "", "just words\n", "is no option: just words, a mistake [attention]"},
        {"set", "", "logVerbosityLevel=2\n", "Option: logVerbosityLevel=2, set [good]"},
        {"model missing", etc + manager_files::kSettings, model + "]",
         "Model: People (7) , its file is missing [bad]"},
        {"another runtime's", etc + manager_files::kSettings,
         model + R"(, {"UUID": "9", "Name": "Dogs", "MimeType": "n", "Downloads": []}])",
         "Model: Dogs (9) , not for this runtime [attention]"},
        {"no key needed", etc + "/cache/unencrypted/cars.bin", "12345",
         "Model: Cars (8) 5 bytes [good]"},
        {"key missing", etc + "/cache/encrypted/people.bin", test::encryptedModel("12345", key),
         "Model: People (7) 33 bytes, its key is missing [bad]"},
        {"key of another", etc + "/cache/keys/7.tvc", std::string(32, 'x'),
         "Model: People (7) 33 bytes, does not decrypt [bad]"},
        {"key", etc + "/cache/keys/7.tvc", key, "Model: People (7) 33 bytes, decrypts [good]"},
        {"left copy", "people.bin", "open", "people.bin, of a run [attention]"},
        {"crash", "w/orlix_plugin_start.log",
         "P: 1 2: Detected Orlix Manager crash Exit status: 139 Error: \nlast words\n",
         "Last crash: Detected Orlix Manager crash Exit status: 139 Error: ?last words"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const auto isTold = [&c](const std::string& text)
        {
            const std::size_t at = text.find(c.line);
            return at != std::string::npos &&
                std::string_view(text)
                    .substr(at, text.find_first_of("\r\n", at) - at)
                    .ends_with(c.end);
        };
        EXPECT_THAT(run().output, testing::Not(testing::Truly(isTold)));
        if (c.file.empty())
            writeIni(c.content);
        else
            m_folder.write(c.file, c.content);
        EXPECT_THAT(run().output, testing::Truly(isTold));
    }
}

TEST_F(Doctor, TellsAHostAndAnotherThatWaits)
{
    FileLock host;
    ASSERT_EQ(
        FileLock::Outcome::taken, host.take(m_folder.path(protocol::kPluginSocketFile) + ".lock"));
    const std::string waits = "Adding warning: PLUGIN_SOCKET_TAKEN : x\n";
    const std::string has = "The plugin socket is free and taken over.\n";
    for (const auto& [log, isWaiting] : std::map<std::string, bool>{
             {has, false}, {waits, true}, {has + waits, true}, {waits + has, false}})
    {
        m_folder.write("w/orlix_plugin_start.log", log);
        const std::string output = run().output;
        EXPECT_THAT(output, HasSubstr("Lock of the sockets: a host has it"));
        EXPECT_EQ(
            isWaiting, output.find(", a second host waits for it [bad]") != std::string::npos);
    }
}

TEST_F(Doctor, CutsAToolThatHangs)
{
    m_folder.writeProgram("dxrt-cli", "write-id " + m_folder.path("id") + "\nsleep 1000");
    const test_support::ScopedVariable path{"PATH", test_support::pathWith(m_folder.path())};
    EXPECT_THAT(run().output, HasSubstr("30 seconds and is killed: dxrt-cli --status"));
    const auto tool = static_cast<std::uint32_t>(std::stoul(m_folder.read("id")));
    EXPECT_TRUE(test_support::comesTrue([&] { return !test_support::isRunning(tool); }));
}

TEST_F(Doctor, TellsTheWorstByItsExitCodeAndAsJson)
{
    const CommandResult fresh = run();
    EXPECT_EQ(1, fresh.exitCode);
    std::size_t offered = 0;
    for (std::size_t at = 0; (at = fresh.output.find(": offered; ", at)) != std::string::npos; ++at)
        ++offered;
    for (const std::string& line : std::initializer_list<std::string>{
             " free of 2048 MiB needed [good]", " free of 512 MiB needed [good]",
             "orlix_manager , not installed [attention]", "\n    It is fetched when a camera",
             "Runtime: none, not installed [attention]",
             "Generic CPU: offered; Checking for supported CPU; Download link: http://127.0.0.1:",
             "\nRuntimes: " + std::to_string(offered) + " offered [good]",
             "SiMa: none here; Checking for supported SiMa chips [good]",
             "Library: ", "Models: 0 assigned [good]", "tavo_orlix_manager_plugin.ini [good]",
             "Option: caBundle=, by default [good]", "Last crash: none in the logs [good]",
             ".sock is not there [good]",
             "Lock of the sockets: free: no host runs with this temporary folder [good]"})
        EXPECT_THAT(fresh.output, HasSubstr(line));

    writeIni("CloudAPI=http://127.0.0.1:1\n");
    const CommandResult result = run("--json");
    EXPECT_EQ(2, result.exitCode);
    // The command's output has standard error too.
    const std::size_t begin = std::min(result.output.find('{'), result.output.size());
    const JsonDocument document = parseJson(std::string_view(result.output).substr(begin));
    ASSERT_TRUE(document) << result.output;
    EXPECT_EQ("bad", jsonText(jsonMember(yyjson_doc_get_root(document.get()), "verdict")));
    EXPECT_THAT(
        result.output,
        HasSubstr(
            R"("subject":"Runtime","text":"none, not installed","verdict":"attention","wayOut":")"));
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("orlix_doctor_")) << "is left";
    EXPECT_EQ(3, run("--nonsense").exitCode);
    EXPECT_EQ(0, run("--help").exitCode);
    const CommandResult refused = run("--bundle " + m_folder.path("none/x.tar.gz"));
    EXPECT_EQ(3, refused.exitCode);
    EXPECT_THAT(refused.output, HasSubstr("could not make " + m_folder.path("none/x.tar.gz")));
}

TEST_F(Doctor, PacksNoSecret)
{
    const std::string etc = "w/orlix_manager";
    const std::string secret = "pl4nt3d";
    const std::string key = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWY=";
    const std::string planted = "password=" + secret + "\nGET https://user:" + secret +
        "@host/x?sig=" + secret + "&y=1\nAuthorization: Bearer " + secret +
        "\n{\"cloudToken\": \"a " + secret + ", b\", \"password\":\"" + secret + "\\\"" + secret +
        "\", \"name\": \"" + secret + "\"}\n{\\\"token\\\":\\\"" + secret +
        "\\\",\\\"x\\\":1}\nkey " + key + " end\nwho " + secret +
        "@mail.example\n-----BEGIN PRIVATE KEY-----\n" + secret +
        "\n-----END PRIVATE KEY-----\n"
        "Device name: " +
        secret + "\nno token there\nBasic " + secret + "\nthis stays\n";
    for (const char* file :
         {"w/orlix_plugin.log", "w/orlix_plugin.log.old", "w/orlix_plugin_start.log"})
        m_folder.write(file, planted);
    for (const char* file :
         {manager_files::kModuleLog, manager_files::kModuleCrashLog, manager_files::kEngineLog,
          manager_files::kEngineCrashLog, manager_files::kSettings})
        m_folder.write(etc + file, planted);
    writeIni("DeviceAdminOverride=https://admin:" + secret + "@host\n; token=" + secret + "\n");

    const std::string archive = m_folder.path("b.tar.gz");
    const std::string told = run("--bundle " + archive).output;
    EXPECT_THAT(told, HasSubstr("    settings.json"));
    EXPECT_THAT(told, HasSubstr("password: "));
    std::filesystem::create_directories(m_folder.path("out"));
    ASSERT_EQ(0, runCommand("tar -xzf " + archive + " -C " + m_folder.path("out")).exitCode);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path("out")))
    {
        const std::string name = entry.path().filename().string();
        const std::string content = m_folder.read("out/" + name);
        EXPECT_THAT(content, testing::Not(HasSubstr(secret))) << name;
        EXPECT_THAT(content, testing::Not(HasSubstr(key.substr(0, 40)))) << name;
        if (name.ends_with(".log"))
        {
            EXPECT_EQ(
                R"(password=<token>
GET https://<password><name><key>&y=1
Authorization: <token> <token>
{"cloudToken": "<token>", "password":"<token>", "name": "<name>"}
{\"token\":\"<token>\",\"x\":1}
key <key>= end
who <address>
<key>-----END PRIVATE KEY-----
Device name: <name>
no token there
Basic <token>
this stays
)",
                content)
                << name;
        }
        ++files;
    }
    EXPECT_EQ(10, files);
    EXPECT_FALSE(m_folder.has("b.tar.gz.packing"));
}

// What no test can make on a machine of its own.
TEST(DoctorsEye, SeesAMachineAndAFolderThatAreNoGood)
{
    Findings out;
    checkMachine(out, MachineInfo("Debian", "12", CpuArchitecture::X86_64), false, false);
    Place place;
    place.exists = place.isFolder = place.mayWrite = true;
    place.freeBytes = 1 << 20;
    checkFolder(out, "Full", "/f", place, 2 << 20);
    place.othersMayReplace = true;
    checkFolder(out, "Open", "/o", place, 0);
    place.othersMayReplace = place.mayWrite = place.isOurs = false;
    checkFolder(out, "Closed", "/c", place, 0);
    checkSocket(out, "/s", place);
    EXPECT_EQ(2, out.exitCode());
    Findings good;
    checkMachine(good, MachineInfo("Debian", "12", CpuArchitecture::X86_64), true, true);
    EXPECT_EQ(0, good.exitCode());
    for (const char* line :
         {"Processor: x86_64, lacks AVX2", "OpenMP: libgomp, is missing on this system [bad]",
          "Full: /f, 1 MiB free of 2 MiB needed, full disk [bad]",
          "Open: /o, 1 MiB free of 0 MiB needed, wrong rights [bad]",
          "Closed: /c, 1 MiB free of 0 MiB needed, may not be written [bad]",
          "Socket: /s is there, a stranger's [bad]"})
        EXPECT_THAT(out.text(), HasSubstr(line));
}

} // namespace tavo::vms_server_plugins::analytics::orlix
