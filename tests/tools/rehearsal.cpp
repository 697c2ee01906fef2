#include "tests/tools/rehearsal.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace zeph::test {

namespace fs = std::filesystem;

std::string Zephctl() {
    return ZEPHCTL_PATH;
}

std::string Installer() {
    return ZEPHSETUP_PATH;
}

fs::path RepoRoot() {
    return DataDir().parent_path().parent_path();
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

Rehearsal::Rehearsal(const Options& options) {
    m_channel = m_dir.Path() / "channel";
    fs::copy(RepoRoot() / "resources/sample-channel", m_channel, fs::copy_options::recursive);
    if (!options.document.empty()) {
        fs::copy_file(DataDir() / options.document, m_channel / "seminstall/222/716.xml",
                      fs::copy_options::overwrite_existing);
    }
    m_db = m_dir.Path() / "telemetry.sqlite";
    std::vector<std::string> args = {
        test::Zephctl(), "serve",
        "--root",        m_channel.string(),
        "--db",          m_db.string(),
        "--key",         (RepoRoot() / "resources/keys/private.pem").string(),
        "--listen",      "127.0.0.1:0"};
    if (!options.faults.empty()) {
        args.push_back("--faults");
        args.push_back(m_dir.Write("faults", options.faults).string());
    }
    m_serve = std::make_unique<ServeChild>(std::move(args), m_dir.Path());
    m_port = m_serve->Port();
    if (m_port == 0) {
        return;
    }
    const ToolRun endpoints = RunTool(
        test::Zephctl(), "endpoints --server 127.0.0.1:" + std::to_string(m_port), m_dir.Path());
    EXPECT_EQ(endpoints.exitCode, 0) << endpoints.err;
    m_endpoints = m_dir.Write("endpoints.ini", endpoints.out);
}

Rehearsal::~Rehearsal() = default;

fs::path Rehearsal::Document() const {
    return m_channel / "seminstall/222/716.xml";
}

fs::path Rehearsal::Machine(const std::string& name, const std::string& initArgs) {
    const fs::path root = m_dir.Path() / "machines" / name;
    const ToolRun run = Zephctl("prefix init --prefix " + Quote(root.string()) + " " + initArgs);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return root;
}

ToolRun Rehearsal::Install(const fs::path& profile, const std::string& switches) {
    const std::string env =
        "ZEPH_PREFIX=" + Quote(profile.string()) +
        " ZEPH_ENDPOINTS=" + Quote(m_endpoints.string()) +
        " ZEPH_UI=console ZEPH_DEMO_PACKAGE_LOG=" + Quote((m_dir.Path() / "packages.log").string());
    const fs::path scratch = m_dir.Path() / ("run" + std::to_string(++m_runs));
    fs::create_directories(scratch);
    const ToolRun run =
        RunTool("/usr/bin/env", env + " " + Quote(Installer()) + " " + switches, scratch);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    return run;
}

ToolRun Rehearsal::Zephctl(const std::string& arguments) {
    const fs::path scratch = m_dir.Path() / ("zephctl" + std::to_string(++m_runs));
    fs::create_directories(scratch);
    return RunTool(test::Zephctl(), arguments, scratch);
}

std::vector<StepRecord> Rehearsal::Steps(int64_t afterId) const {
    std::vector<StepRecord> steps;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(m_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << m_db;
        sqlite3_close(db);
        return steps;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, idex, cid, tid, fields FROM reports WHERE table_no = 7988 "
                       "AND id > ? ORDER BY id",
                       -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, afterId);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        StepRecord step;
        step.id = sqlite3_column_int64(statement, 0);
        step.idex = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        step.cid = sqlite3_column_int(statement, 2);
        step.tid = sqlite3_column_int(statement, 3);
        Json::Value fields;
        std::string errors;
        const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 4));
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        if (!reader->parse(text.data(), text.data() + text.size(), &fields, &errors) ||
            fields.size() < 17) {
            ADD_FAILURE() << "stored fields " << text;
            continue;
        }
        step.step = fields[2].asInt();
        step.result = fields[3].asInt();
        step.file = fields[14].asInt();
        step.failedItem = fields[15].asInt();
        step.detail = fields[16].asString();
        steps.push_back(std::move(step));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return steps;
}

}  // namespace zeph::test
