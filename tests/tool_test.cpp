// The command-line tool as a process of its own, against the running service.
#include <gtest/gtest.h>
#include <kova/kova.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <valijson/adapters/jsoncpp_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validator.hpp>

#include "support/center.h"
#include "support/device.h"

namespace {

namespace fs = std::filesystem;

struct Row {
  std::string arguments;  // as a shell reads them
  std::string input;
  int exit;
  std::string shown;       // on standard output; of a failure on standard error, with --json its code and name
  std::string note = "";   // on standard error of a success, which is else silent there
  std::string fault = "";  // what the service does meanwhile
};

// Lets the objects in a schema have no member that it does not name.
void closeObjects(Json::Value &schema) {
  if (schema.isMember("items")) closeObjects(schema["items"]);
  if (!schema.isMember("properties")) return;
  schema["additionalProperties"] = false;
  for (Json::Value &member : schema["properties"]) closeObjects(member);
}

// Holds an output to the schema that is installed with the tool; it must also name each member.
void followsSchema(const Json::Value &output) {
  Json::Value document = parsed(readFile(KOVA_SCHEMA));
  const std::string command = output["command"].asString();
  const Json::Value own = document["definitions"].get(command, Json::objectValue);
  EXPECT_TRUE(own.empty() ||
              document["then"].toStyledString().find("definitions/" + command + '"') != std::string::npos);
  for (Json::Value &definition : document["definitions"])
    for (Json::Value &member : definition["properties"]) closeObjects(member);
  valijson::Schema schema;
  valijson::SchemaParser().populateSchema(valijson::adapters::JsonCppAdapter(document), schema);
  EXPECT_TRUE(valijson::Validator().validate(schema, valijson::adapters::JsonCppAdapter(output), nullptr)) << output;
  for (const std::string &name : output.getMemberNames()) {
    const Json::Value *places[] = {&document, &document["else"], &own};
    EXPECT_TRUE(std::ranges::any_of(places, [&](auto place) { return (*place)["properties"].isMember(name); })) << name;
  }
}

class Tool : public DeviceTest {
 protected:
  Tool() {
    makeDevice();
    for (const std::string name : {"ada", "bob", "cyd"})
      center_.command("account add " + name + "@kova.example --name Dr." + name + " --language enu", name + "-pw");
  }

  void makeDevice(const std::string &options = "") {
    center_.command("device " + root_.path().string() + " --force --serial 1430TST000001 " + options);
  }

  // `shell` is what a shell does first.
  void expect(const std::vector<Row> &rows, const std::string &shell = "") {
    for (const auto &[arguments, input, exit, expected, note, fault] : rows) {
      SCOPED_TRACE("tarvkova " + arguments + " during " + fault);
      if (!fault.empty()) center_.command("fault add " + fault);
      writeFile(streams_.path() / "in", input);
      // In a session of its own it has no terminal to ask on.
      const std::string command = shell + "cd " + streams_.path().string() + " && setsid -w " KOVA_TOOL " ";
      const int status = std::system((command + arguments + " <in >out 2>err").c_str());
      const std::string output = readFile(streams_.path() / "out"), errors = readFile(streams_.path() / "err");
      const bool json = arguments.find("--json") != std::string::npos, isDone = exit == 0;
      std::string shown = isDone ? output : output + errors;
      if (json) {
        const Json::Value object = parsed(output), &error = object["error"];
        EXPECT_TRUE(object["ok"] == isDone && output.find('\n') == output.size() - 1) << output;
        if (output.size() < 100000) followsSchema(object);
        if (!isDone) shown = error["code"].asString() + " " + error["name"].asString();
      }
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, exit) << errors;
      EXPECT_TRUE(shown.find(expected) != std::string::npos && errors.find(note) != std::string::npos)
          << shown << errors;
      EXPECT_EQ(output.empty(), !json && (isDone ? expected.empty() : !errors.empty())) << output;
      EXPECT_EQ(errors.empty(), note.empty() && (isDone || !output.empty())) << errors;
      hidesSecrets(output + errors);
    }
  }

  void hidesSecrets(const std::string &text) {
    char key[128] = "";
    if (TLIBCFileGetKeyValue("/etc/kova.conf", "vx_auth_key", key, sizeof key, 0) > 0) secrets_.insert(key);
    secrets_.insert(read("/var/lib/kova/apikey").substr(0, 64));
    for (const std::string &secret : secrets_)
      EXPECT_TRUE(secret.empty() || text.find(secret) == std::string::npos) << text;
  }

  Center center_;
  TemporaryDirectory streams_;
  std::set<std::string> secrets_ = {"ada-pw", "bob-pw", "cyd-pw", "new-pw", expectedMd5("ada-pw")};
};

TEST_F(Tool, AnAccountsLife) {
  center_.command("purchase add ada@kova.example --price 5 --date 2026-02-01 --app Tea,green --transaction t1");
  center_.command("purchase add ada@kova.example --price 7.5 --date 2026-03-01 --app Mate --transaction t2");
  expect({{"check ada@kova.example", "ada-pw\n", 0, "accepts the password of ada@kova.example."},
          {"--json check ada@kova.example", "ada-pw", 0, R"("full_name":"Dr.ada")"},
          {"check ada@kova.example --json", "wrong\n", 4, "14 authentication_failed"},
          {"check dan@kova.example --json", "ada-pw\n", 4, "25 account_not_found"},
          {"check ada@kova.example", "", 1, "no password was given"},
          {"check ada@kova.example", "\n", 1, "no password was given"},
          {"check ada@kova.example --json", "ada-pw", 6, "5 incomplete_reply", "", "body []"},
          {"check --json", "", 2, "0 usage"},
          {"check ada@kova.example --json", "ada-pw\n", 5, "4 unreachable", "", "reset"},
          {"status --json", "", 3, "3 not_signed_in"},
          {"register eve@kova.example --name Eve --json", "new-pw\r\n", 0, R"("email":"eve@kova.example")"},
          {"check eve@kova.example", "new-pw", 0, "accepts"},
          {"register eve@kova.example --name Eve --json", "new-pw\n", 6, "16 account_in_use"},
          {"login ada@kova.example", "wrong\n", 4, "does not accept this e-mail address"},
          {"login ada@kova.example", "ada-pw\n", 0, "Signed in as ada@kova.example."},
          {"status --json", "", 0, R"("critical_version_domain":["6.2",)"},
          {"set --name 'Ada L.' --enews on --json", "", 0, "true"},
          {"set --country DE -q", "", 0, ""},
          {"status", "", 0, "Ada L."},
          {"status --refresh", "", 0, "the service, now"},
          {"passwd", "ada-pw\nnew-pw\n", 0, "The password is changed."},
          {"services --json", "", 0, R"("mcafee":false)"},
          {"purchases", "", 0, "2 purchases  12.50\n"},
          {"purchases --csv --price 5", "", 0, "\n2026-02-01 00:00:00,\"Tea,green\",TV218,,5,Completed,,t1\n"},
          {"purchases --json --from 2026-02-15", "", 0, R"("total":1)"},
          {"purchases", "", 5, "try --verbose or \"tarvkova doctor\"", "", "status 500"},
          {"purchases --verbose", "", 5, "log: kova_https_req_send:", "httpResponseCode=500", "status 500"},
          {"--report_info", "", 0, ""},
          {"--report_info --json", "", 0, "report_info"},
          {"login bob@kova.example --json", "bob-pw\r\n", 0, R"("replaced":"ada@kova.example")"},
          {"login bob@kova.example", "bob-pw\n", 0, "Signed in as bob@kova.example.\n"},
          {"login ada@kova.example", "new-pw\n", 0, "Signed in as ada@kova.example, in place of bob@kova.example."},
          {"logout --json", "", 0, R"("was_signed_in":true)"}});
  const std::size_t requests = center_.journal().size();
  expect({{"login ada@kova.example --json", "new-pw\n", 0, R"("ok":true)"}});
  EXPECT_EQ(center_.journal().size(), requests + 2) << "the key is known: one request, and the profile";
  expect({{"logout --local", "", 0, "Signed out."}, {"status", "", 3, "not signed in"}});
  EXPECT_EQ(center_.journal().size(), requests + 2) << "the service is not told";
  EXPECT_EQ(read("/etc/cron.d/tarvkova").find("--report_info"), std::string::npos);
}

TEST_F(Tool, HalfASuccessIsToldAsOne) {
  const std::string noKeys = R"(--action get_auth_key body '{"code":"good","x":[{"auth_key":"bob-pw"}]}')";
  const std::string noProfile = "--action query status 500";
  const std::string refused = R"(--action query body '{"code":"badauth"}')";
  center_.command("account set ada@kova.example --revoke-on-password-change");
  const std::string earlier = "the stored profile is still the earlier one",
                    advice = "; try \"tarvkova status --refresh\"";
  std::string profile = kProfile;
  profile.replace(profile.find("Ada"), 3, R"(A\n\u00e9\u00ad\u200e\u2028\ufe0f\ufeff\udb40\udc41\u007f)");
  const std::string odd = "--action query body '" + profile + "'";
  expect({{"login ada@kova.example --json", "ada-pw\n", 3, "3 not_signed_in", "", noKeys},
          {"login ada@kova.example --json", "ada-pw\n", 3, "3 not_signed_in", "", refused},
          {"login ada@kova.example", "ada-pw\n", 0, "Signed in", "could not be fetched: the service", noProfile},
          {"status", "", 0, "the service, now"},
          {"login bob@kova.example", "bob-pw\n", 3, "not signed in as bob@kova.example", "", noKeys},
          {"login bob@kova.example", "bob-pw\n", 0, "Signed in", earlier + advice, noProfile},
          {"login ada@kova.example", "ada-pw\n", 0, "Signed in"},
          {"set --name A", "", 0, "updated", "not stored: a value cannot be stored", odd},
          {"status --refresh", "", 0, "A?\u00e9???????\n", earlier + "\n", odd},
          {"status --refresh --json", "", 0, R"(\ufeff\udb40\udc41\u007f")", earlier, odd},
          {"set --name Ada", "", 0, "updated", earlier, noProfile},
          {"passwd --json", "ada-pw\nnew-pw\n", 0, "notes", "signed out now"},
          {"login ada@kova.example", "new-pw\n", 0, "Signed in"}});
  const std::string component = "/usr/tarv/kova/plugin/kova/kova/logout/stubborn";
  writeProgram(component, "#!/bin/sh\necho no\nexit 1\n");
  center_.command("account revoke ada@kova.example");
  expect({{"status --refresh", "", 3, "could not be signed out here"},
          {"logout --local", "", 1, "a component of this device failed to sign out"},
          {"--help >/dev/full <in 2>err #", "", 1, "cannot write the output: No space left on device"}});
  fs::remove(at(component));
  expect({{"status --refresh", "", 3, "signed out now"}, {"status", "", 3, "This device is not signed in"}});
}

TEST_F(Tool, AccountsAreUnified) {
  makeDevice("--relay-account bob@kova.example --relay-alias bob --ddns-account cyd@kova.example --ddns-host cyd");
  write("/etc/kova.conf", keyFile("kovaID=ada@kova.example kovaPW=ada-pw"));
  write("/passwords", R"({"ada@kova.example": "ada-pw", "bob@kova.example": "bob-pw"})");
  fs::permissions(at("/passwords"), fs::perms(0600));
  const std::string merge = "migrate ada@kova.example --merge bob@kova.example";
  const auto before = files();
  expect({{"accounts", "", 0, "bob@kova.example  farlink  bob\n"},
          {"unify --json", "", 1, "0 several_accounts"},
          {"accounts --json", "", 0, R"({"services":[{"type":"farlink","value":"bob"}]})"},
          {merge + " --dry-run --json", "", 0, R"("abandoned":["cyd@kova.example)"},
          {merge + " --dry-run", "", 0, "would be merged into ada@kova.example.\nThis account would be abandoned"},
          {"abandon cyd@kova.example", "", 2, "--yes is needed"}});
  EXPECT_TRUE(files() == before && center_.journal().empty());
  expect({{merge, "ada-pw\nwrong\n", 4, "does not accept"},
          {merge + " --passwords " + at("/passwords").string(), "", 0, "bob@kova.example is merged into ada"},
          {"abandon --all --yes --json", "", 0, R"("services":["package","farlink","ddns"])"},
          {"unify", "", 0, "This device is unified; sign in"}});
  EXPECT_EQ(read("/var/log/kova/unify.log"), "ddns\npackage,farlink,ddns\n");
  makeDevice("--relay-account ada@kova.example --relay-alias ada");  // this also removes the mark
  fs::remove(at("/etc/kova.conf"));
  const std::string noKeys = R"(--action get_auth_key body '{"code":"good"}')";
  expect({{"unify", "", 3, "gave it no key", "", noKeys}});
  makeDevice("--relay-account ada@kova.example --relay-alias ada");
  expect({{"unify --json", "", 0, R"("signed_in":"ada@kova.example")"}, {"status", "", 0, "  Dr.ada"}});
  makeDevice("--relay-account ada@kova.example --relay-alias ada --ddns-account ada@kova.example --ddns-host ada");
  expect({{"accounts", "", 0, "ada@kova.example (with a line end)  ddns"},
          {"migrate ada@kova.example --dry-run", "", 0, "line end"}});
  makeDevice("--relay-account cyd@kova.example --relay-alias cyd");
  center_.command("fault add --action query status 500");
  expect({{"unify", "", 0, "This device is unified.", "could not be fetched", noKeys}});
  makeDevice("--relay-account cyd@kova.example --relay-alias cyd");
  expect({{"unify", "", 0, "signed in as cyd@kova.example"}, {"status", "", 0, "Dr.cyd"}});
}

TEST_F(Tool, WhatCanBeJudgedHereIsNotSent) {
  const auto before = files();
  const std::string email = "is not an e-mail address", text = "is not a text of one line", date = "YYYY-MM-DD";
  expect({{"", "", 2, "Subcommands:"},
          {"--json", "", 2, "0 usage"},
          {"-q", "", 2, "name a command"},
          {"statsu", "", 2, "did you mean \"status\"?"},
          {"status --refesh", "", 2, "did you mean \"--refresh\"?"},
          {"status b a", "", 2, "unexpected: \"b\" \"a\""},
          {"status --verbose -q", "", 2, "excludes"},
          {"help lgoin", "", 2, "did you mean \"login\"?"},
          {"help login", "", 0, "Usage: tarvkova login"},
          {"help --json", "", 0, R"("help":)"},
          {"login ada@kova.example --password ada-pw", "", 2, "read with --password-file"},
          {"login --pass=ada-pw", "", 2, "read with --password-file"},
          {"passwd ada-pw new-pw", "", 2, "read with --password-file"},
          {"login ada@kova.example b a", "", 2, "unexpected: \"b\" \"a\"; a password is never"},
          {"login ada@kova.example --password-file ''", "", 2, "is empty"},
          {"--refresh status", "", 2, "\"--refresh\" stands behind its command"},
          {"check 'a b@kova.example'", "", 2, email},
          {"check 'a\u202e@kova.example'", "", 2, email},
          {"login ada", "", 2, email},
          {"check @kova.example", "", 2, email},
          {"migrate ada --merge bob@kova.example", "", 2, email},
          {"migrate ada@kova.example --merge bob", "", 2, email},
          {"register ada@ --name Ada", "", 2, email},
          {"register ada@kova.example --name ' '", "", 2, "the name is empty"},
          {"set --email ada", "", 2, email},
          {"set --name ''", "", 2, "the name is empty"},
          {"set --name 'A\nB'", "", 2, text},
          {"set --country '\x1b[1m'", "", 2, text},
          {"purchases --from 2026-02-29", "", 2, "\"2026-02-29\" is not a day of the calendar as " + date},
          {"purchases --to 2026-2-28 --json", "", 2, "0 usage"},
          {"purchases --from 2026-03-02 --to 2026-03-01", "", 2, "--from 2026-03-02 is after --to 2026-03-01"},
          {"purchases --price 5,0", "", 2, "\"5,0\" is not a price"},
          {"purchases --help", "", 0, date}});
  EXPECT_TRUE(files() == before && center_.journal().empty());
}

TEST_F(Tool, CausesOnThisDeviceAreNamed) {
  const std::string login = "login ada@kova.example";
  const auto expectEach = [&](const std::vector<std::string> &commands, const std::string &shown) {
    for (const std::string &command : commands) expect({{command, "ada-pw\nnew-pw\n", 1, shown}});
  };
  std::vector<std::string> all = {"status", "services", "purchases",    "set --name A",
                                  "passwd", "logout",   "--report_info"};
  for (const char *text : {"vx_auth_key\n", "", "vx_auth_key=\"a-key-alone\"\n"}) {
    write("/etc/kova.conf", text);
    expectEach(all, "/etc/kova.conf is damaged: it has no ");
    expect({{"status --json", "", 1, "0 account_damaged"}});
  }
  expect({{"logout --local", "", 0, "Signed out."}, {"logout", "", 0, "This device was not signed in."}});
  write("/etc/kova.conf", keyFile("kovaID=ada@kova.example kovaPW=ada-pw"));
  expect({{"status", "", 3, "This device is not signed in."}, {login, "ada-pw\n", 0, "Signed in"}});
  remove("/etc/kova.conf");
  fs::create_directories(at("/etc/kova.conf/full"));
  expectEach({"logout --local"}, "cannot remove " + at("/etc/kova.conf").string() + ": Is a directory");
  remove("/etc/kova.conf");
  fs::create_symlink("kova.conf", at("/etc/kova.conf"));  // also root cannot read it
  all.insert(all.end(), {login, "logout --local", "accounts", "unify"});
  expectEach(all, "cannot read " + at("/etc/kova.conf").string() + ": Too many levels of symbolic links");
  expect({{"logout --json", "", 1, "0 account_unreadable"}});
  remove("/etc/kova.conf");
  expect({{login, "ada-pw\n", 0, "Signed in"}});
  for (const char *file : {"/etc/kova.conf", "/etc/tarvinfo.conf"})
    write(file, read(file) + "#" + std::string(8000, '-'));
  const std::string before = read("/etc/kova.conf");
  expect({{login, "ada-pw\n", 1, "cannot write " + at("/etc/kova.conf").string() + ": File too large"},
          {login + " --json", "ada-pw\n", 1, "19 not_stored"},
          {"set --name A", "", 0, "updated", "not stored: cannot write"},
          {"unify", "", 1, "could not be marked as unified: cannot write " + at("/etc/tarvinfo.conf").string()}},
         "trap '' XFSZ; ulimit -f 4; ");
  EXPECT_EQ(read("/etc/kova.conf"), before);
  remove("/var/lib/kova");
  write("/var/lib/kova", "");
  expect({{login, "ada-pw\n", 1, "API key cannot be read or made: cannot read"},
          {login + " --json", "ada-pw\n", 1, "24 api_key_unusable"}});
  write(kRelay, "{");
  expectEach({"accounts", "unify", "abandon --all --yes"}, at(kRelay).string() + " is damaged");
  write(kDeviceFile, "serial=-\n");
  expectEach({"check ada@kova.example"}, "serial number cannot be read; try \"tarvkova doctor\"");
  remove("/etc.defaults/kovadevice.conf");
  expect({{"--report_info --json", "", 1, "8 no_serial_number"}});
  fs::remove_all(root_.path());
  expectEach({"status", "accounts", "unify", "logout"}, "cannot use the device root");
}

TEST_F(Tool, ALongListIsShownWithoutBeingHeldTwice) {
  setenv("ASAN_OPTIONS", "quarantine_size_mb=1", 1);  // else what the tool has released counts
  std::string entries = "{}";
  for (int i = 1; i < 30000; ++i) entries += ",{}";
  writeFile(streams_.path() / "reply", R"({"code":"good","entries":[)" + entries + "]}");
  const std::string fault = "--action get_history body @" + (streams_.path() / "reply").string();
  rusage asCsv = {}, all = {};
  expect({{"login ada@kova.example", "ada-pw\n", 0, "Signed in"}, {"purchases --csv", "", 0, ",,,,0,,,\n", "", fault}});
  getrusage(RUSAGE_CHILDREN, &asCsv);
  expect({{"purchases", "", 0, "30000 purchases   0.00\n", "", fault},
          {"purchases --json", "", 0, R"("total":30000})", "", fault}});
  getrusage(RUSAGE_CHILDREN, &all);
  EXPECT_LE(all.ru_maxrss, asCsv.ru_maxrss * 5 / 4);
}

TEST_F(Tool, TheDoctorFindsWhatIsBroken) {
  // Makes all checks. `expected` names those that are not well, for both hosts as one; one of them tells `detail`.
  const auto examine = [&](const std::string &expected, const std::string &detail, const std::string &fault = "") {
    const Files before = files();
    const int exit = expected.find("failed") == std::string::npos ? 0 : 1;
    expect({{"doctor --json", "", exit, exit == 0 ? "checks" : "0 checks_failed", "", fault}});
    const std::string output = readFile(streams_.path() / "out");
    const Json::Value checks = parsed(output)["checks"];
    std::string found;
    for (const Json::Value &check : checks) {
      std::string name = check["name"].asString() + " " + check["state"].asString() + ", ";
      EXPECT_EQ(words(name)[1] == "failed," || words(name)[1] == "note,", !check["advice"].asString().empty()) << name;
      if (const std::size_t host = name.find("_url_"); host != std::string::npos) name.erase(0, host + 5);
      const bool isLeft = check["detail"].asString().find("left to the proxy") != std::string::npos;
      if (words(name)[1] != "ok," && !isLeft && found.find(name) == std::string::npos) found += name;
    }
    EXPECT_EQ(found, expected) << output;
    EXPECT_TRUE(output.find(detail) != std::string::npos && checks.size() == 17 && files() == before) << output;
  };
  const std::string noTls = "tls failed, answer skipped, ", noConnection = "tls skipped, answer skipped, ";
  const std::tuple<std::string, std::string, std::string, std::string> rows[] = {
      {"", "answer note, ", "signed in as ada@kova.example", "status 503"},
      {"", "answer failed, ", "onnection reset", "reset"},
      {"rm etc/kova.conf var/lib/kova/apikey etc/cron.d/tarvkova", "", "not signed in", ""},
      {"rm -r etc", "device_root failed, certificates note, " + noTls, "/etc: No such file", ""},
      {"echo mac=x >etc.defaults/kovadevice.conf", "serial_number failed, mac_address failed, ", "has none (", ""},
      {"echo serial=- >etc.defaults/kovadevice.conf", "serial_number failed, ", R"(\"-\" does not begin)", ""},
      {"chmod 640 */*/*/apikey; chmod 604 */kova.conf", "api_key failed, account_file failed, ", "0604", ""},
      {"rm */kova.conf; mkdir etc/kova.conf", "account_file failed, ", "/etc/kova.conf: Is a directory", ""},
      {"sed -i /last_query/d etc/kova.conf", "account_file note, ", "the whole profile", ""},
      {"printf 'kovaID=b\\nkovaPW=bob-pw\\n' >etc/kova.conf; rm */cron.d/*", "", "account to be merged", ""},
      {"echo >etc/kova.conf; rm */cron.d/*", "account_file failed, schedule skipped, ", "is damaged", ""},
      {"sed -i 's/^/# /' */cron.d/* */*/*/apikey", "api_key note, schedule note, ", "no weekly report in", ""},
      {"rm -r usr/tarv/bin", "schedule note, ", "/tarvkova: No such file", ""},
      {"rm etc/ssl/certs/*/*", "certificates note, " + noTls, "unknown authority: CN = kovacenter", ""},
  };
  writeProgram("/usr/tarv/bin/tarvkova", "#!/bin/sh\n");
  expect({{"login ada@kova.example", "ada-pw\n", 0, "Signed in"}, {"doctor", "", 0, "number    1430TST000001\n"}});
  const std::size_t requests = center_.journal().size();
  const std::string healthy = (streams_.path() / "healthy").string(), root = root_.path();
  ASSERT_EQ(std::system(("cp -a " + root + " " + healthy).c_str()), 0);
  for (const auto &[damage, expected, detail, fault] : rows) {
    SCOPED_TRACE(damage + fault);
    ASSERT_EQ(std::system(("cd " + root + " && rm -r * && cp -a " + healthy + "/. . ; " + damage).c_str()), 0);
    examine(expected, detail, fault);
  }
  for (const Json::Value &sent : center_.journal())
    EXPECT_TRUE(sent["n"].asUInt() <= requests || sent["path"].asString() + sent["form"].asString() == "/");
  std::string proxy;
  for (const std::string kind : {"wrong-name", "expired"}) {
    const Center other("--certificate " + kind);
    other.command("device " + root + " --force --serial 1430TST000001");
    const bool isOld = kind == "expired";
    examine((isOld ? "clock failed, " : "") + noTls, isOld ? "expired on 20" : "is for another name");
    proxy = std::getenv("https_proxy");
  }
  setenv("https_proxy", proxy.insert(7, "ada:ada-pw@").c_str(), 1);
  examine("clock skipped, connection failed, " + noConnection, "Connection refused");
  setenv("https_proxy", "ftp://ada:ada-pw@127.0.0.1", 1);
  setenv("KOVA_DEVICE_ROOT", at("/etc/kova.conf").c_str(), 1);
  examine(
      "device_root failed, serial_number skipped, mac_address skipped, api_key skipped, account_file skipped, schedule "
      "skipped, certificates note, clock skipped, proxy failed, resolution skipped, connection skipped, " +
          noConnection,
      "Not a directory");
}

// On a terminal of its own. A question is answered as soon as it is shown; passwords must not be echoed.
TEST_F(Tool, TheTerminalIsAskedAndShownWhatFits) {
  makeDevice("--relay-account bob@kova.example --relay-alias a-name-that-is-wider-than-the-terminal-will-be");
  using Answers = std::vector<std::pair<std::string, std::string>>;
  const std::string ofAda = "Password of ada@kova.example: ";
  const std::string forEve = "Password for eve@kova.example: ", again = "Password for eve@kova.example again: ";
  const std::tuple<std::string, Answers, int, std::string> talks[] = {
      {"doctor", {}, 1, "FAILED   API key          /"},
      {"check ada@kova.example", {{ofAda, "ada-pw"}}, 0, ofAda + "\r\n"},
      {"register eve@kova.example --name E", {{forEve, "new-pw"}, {again, "ada-pw"}}, 1, "passwords differ"},
      {"login ada@kova.example", {{ofAda, "ada-pw"}}, 0, "Signed in"},
      {"accounts", {}, 0, "\u2026"},
      {"status", {}, 0, "Dr.ada"},
      {"purchases", {}, 0, "Total"},
      {"purchases", {{"waiting, 1 s", "\x03"}}, -SIGINT, "waiting"},
      {"purchases", {{"waiting, 1 s", ""}}, -SIGTERM, "waiting"},
      {"abandon --all", {{"[y/N] ", "n"}}, 1, "bob@kova.example"},
      {KOVA_CENTER " journal --state " + center_.state(), {}, 0, " \u2026 get_history  200"},
  };
  center_.command("purchase add ada@kova.example");
  fs::permissions(at("/var/lib/kova/apikey"), fs::perms(0644));
  for (const auto &[arguments, answers, exit, expected] : talks) {
    SCOPED_TRACE(arguments);
    if (exit < 0) center_.command("fault add silence");
    winsize size{24, 38, 0, 0};
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) GTEST_SKIP() << "this machine has no pseudo-terminals";
    if (child == 0) {
      alarm(30);  // also ends the reading below
      execl("/bin/sh", "sh", "-c", ((arguments[0] == '/' ? "exec " : "exec " KOVA_TOOL " ") + arguments).c_str(),
            nullptr);
      _exit(127);
    }
    std::string shown;
    std::size_t columns = 0, widest = 0;
    auto next = answers.begin();
    for (char byte = 0; ::read(terminal, &byte, 1) == 1;) {
      shown += byte;
      columns = byte == '\r' || byte == '\n' ? 0 : columns + ((byte & 0xC0) != 0x80 ? 1 : 0);
      widest = std::max(widest, columns);
      if (next == answers.end() || !shown.ends_with(next->first)) continue;
      if (exit == -SIGTERM) kill(child, SIGTERM);
      EXPECT_GT(dprintf(terminal, "%s\n", next++->second.c_str()), 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    termios mode = {};
    EXPECT_TRUE(tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ECHO) != 0);
    close(terminal);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), exit) << shown;
    EXPECT_TRUE(next == answers.end() && shown.find(expected) != std::string::npos) << shown;
    EXPECT_TRUE(!answers.empty() || widest <= 38) << shown;
    EXPECT_TRUE(arguments != "doctor" || shown.find("\u2026") == std::string::npos) << "nothing is cut: " << shown;
    hidesSecrets(shown);
  }
  EXPECT_FALSE(exists("/var/log/kova/unify.log"));
}

}  // namespace
