#include "service/updates/update_manager.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <cctype>

#include "service/updates/update_messages.hpp"
#include "update_fixture.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
namespace fs = std::filesystem;

// A Windows installer of a little over 3 MiB, so the download takes several 1 MiB pieces.
std::string windows_installer() {
  // Ends at 3,145,745 bytes, so a last piece of 17 bytes follows three full ones. The filler
  // repeats every 251 bytes, which does not divide 1 MiB, so lost or swapped pieces would change
  // the content.
  std::string bytes = "MZ";
  for (std::size_t at = 0; bytes.size() < 3 * 1024 * 1024 + 17; ++at) bytes.push_back(static_cast<char>(at * 31 % 251));
  return bytes;
}

class UpdateManagerTest : public testing::UpdateTest {
 protected:
  // Runs an installation that must fail with `message`.
  void expect_install_failure(std::string const& message) {
    // Returning normally is reported as a failure together with the answer received. Only
    // `UpdateError` is caught; another exception leaves this function and fails the test by
    // itself.
    try {
      auto const answer = run(manager->install_update());
      ADD_FAILURE() << "expected \"" << message << "\", got " << answer.dump();
    } catch (UpdateError const& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
};

TEST_F(UpdateManagerTest, without_a_base_url_nothing_is_asked) {
  auto with = settings();
  with.base_url = "";
  start(with);
  EXPECT_FALSE(manager->configured());
  // Even a forced check asks nothing here, and `last_checked_at` stays null. Comparing the dumped
  // text fixes the order of the fields as well as their values.
  EXPECT_EQ(run(manager->status(true)).dump(),
            R"({"configured":false,"checking":false,"platform":"windows","architecture":"x64",)"
            R"("current_version":"1.0.0","latest_version":null,"update_available":false,"mandatory":false,)"
            R"("message":"Atualizações online não estão configuradas nesta compilação.","release_title":null,)"
            R"("release_notes":null,"published_at":null,"download_url":null,"file_name":null,)"
            R"("file_size_bytes":null,"sha256":null,"last_checked_at":null,"last_error":null})");
  // Without a release to look at, installing fails with the same message as when no newer version
  // exists.
  expect_install_failure("Nenhuma atualização está disponível para esta versão.");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateManagerTest, reports_a_published_release) {
  auto const published = release("1.2.0", windows_installer());
  publish(published);
  // Spaces and capitals in the platform are dropped: " Windows " is reported, and sent in the
  // query below, as "windows".
  start(settings(" Windows ", ""));
  auto const status = run(manager->status());
  // Filled in the order the manager writes its fields, because the dumped texts are compared.
  Json expected = Json::object();
  expected["configured"] = true;
  expected["checking"] = false;
  expected["platform"] = "windows";
  expected["architecture"] = "x64";
  expected["current_version"] = "1.0.0";
  expected["latest_version"] = "1.2.0";
  expected["update_available"] = true;
  expected["mandatory"] = false;
  expected["message"] = "Qelvo Mixer 1.2.0 está disponível.";
  expected["release_title"] = "Versão nova";
  expected["release_notes"] = "Correções";
  expected["published_at"] = "2025-03-01T10:00:00Z";
  expected["download_url"] = published["file"]["download_url"];
  expected["file_name"] = "Qelvo-Mixer-Setup.exe";
  expected["file_size_bytes"] = published["file"]["size_bytes"];
  expected["sha256"] = published["file"]["sha256"];
  // The fixture's start time, written with six decimals and a numeric UTC offset.
  expected["last_checked_at"] = "2025-03-14T12:00:05.250000+00:00";
  expected["last_error"] = nullptr;
  EXPECT_EQ(status.dump(), expected.dump());
  EXPECT_EQ(server.requests().at(0).target, "/api/v1/releases/latest?platform=windows&architecture=x64&channel=stable");
}

TEST_F(UpdateManagerTest, answers_are_reused_for_thirty_minutes) {
  publish(release("1.2.0", "MZ"));
  start(settings());
  run(manager->status());
  // One second short of the limit the answer is still reused. At exactly 30 minutes it is stale,
  // and the new check is stamped 12:30:05.25, half an hour after the first.
  now += 29min + 59s;
  run(manager->status());
  EXPECT_EQ(server.count(LATEST), 1u);
  now += 1s;
  EXPECT_EQ(run(manager->status())["last_checked_at"], "2025-03-14T12:30:05.250000+00:00");
  EXPECT_EQ(server.count(LATEST), 2u);
  // Forced checks skip the cache although the clock has not moved, so two more requests make four.
  run(manager->status(true));
  run(manager->status(true));
  EXPECT_EQ(server.count(LATEST), 4u);
}

TEST_F(UpdateManagerTest, a_missing_release_is_no_error) {
  start(settings());  // the stand-in answers 404 for a path it does not know
  auto const status = run(manager->status());
  EXPECT_EQ(status["latest_version"], nullptr);
  EXPECT_EQ(status["update_available"], false);
  EXPECT_EQ(status["message"], "Nenhum release público foi publicado ainda para esta plataforma.");
  EXPECT_EQ(status["last_error"], nullptr);
  // A 404 counts as a completed check: its time is recorded and no error is kept.
  EXPECT_EQ(status["last_checked_at"], "2025-03-14T12:00:05.250000+00:00");
}

TEST_F(UpdateManagerTest, a_failed_check_keeps_the_last_release_and_is_cached_too) {
  publish(release("1.2.0", "MZ"));
  auto with = settings();
  // Far below the 3 s given to the "unreachable" answer, so that case runs into the timeout
  // without slowing the test much.
  with.timing.check_timeout = 300ms;
  start(with);
  run(manager->status());
  struct Case {
    std::string_view name;
    Answer answer;
    std::string message;
  };
  // The first two cases get the manager's own messages; the third shows that a `message` sent
  // along with an error status is passed on to the user.
  Case const cases[] = {
      {"unreachable", {200, "{}", "application/json", {}, 3s}, "Não foi possível verificar atualizações agora"},
      {"not an object", {200, "[]"}, "O servidor retornou dados de atualização inválidos"},
      {"server's own text", {500, R"({"message": "Manutenção programada"})"}, "Manutenção programada"},
  };
  // All cases use the same manager, so the release found by the first check has to survive three
  // failures in a row.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    server.on(LATEST, c.answer);
    auto const status = run(manager->status(true));
    EXPECT_EQ(status["latest_version"], "1.2.0");
    EXPECT_EQ(status["update_available"], true);
    EXPECT_EQ(status["message"], c.message);
    EXPECT_EQ(status["last_error"], c.message);
  }
  // The cached failure is that of the last case, so changing the order of the cases changes the
  // text expected here. Ten minutes later it is still answered without a request.
  auto const asked = server.count(LATEST);
  now += 10min;
  EXPECT_EQ(run(manager->status())["last_error"], "Manutenção programada");
  EXPECT_EQ(server.count(LATEST), asked);
  publish(Json::array());  // `data` that is not an object: no release, no error
  EXPECT_EQ(run(manager->status(true))["message"], "Nenhum release público foi publicado ainda para esta plataforma.");
}

TEST_F(UpdateManagerTest, installs_on_windows_by_starting_the_installer_detached) {
  auto const bytes = windows_installer();
  auto published = release("1.2.0", bytes);
  auto digest = published["file"]["sha256"].get<std::string>();
  // The parameter is an unsigned char because `std::toupper` is undefined for negative values.
  std::ranges::transform(digest, digest.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  published["file"]["sha256"] = digest;  // compared in lower case
  published["file"]["download_url"] = server.url() + "/download";  // redirected to the file
  server.on("/download", Answer{302, "", "text/plain", {{"Location", server.url() + "/files/installer"}}});
  publish(published);
  start(settings());

  auto const answer = run(manager->install_update());
  // The expected answer is the plain status with `message` replaced in place and `ok` added at the
  // end. The clock stands still, so both carry the same `last_checked_at`.
  auto expected = run(manager->status());
  expected["message"] = "Atualização verificada. O instalador foi iniciado.";
  expected["ok"] = true;
  EXPECT_EQ(answer.dump(), expected.dump());

  // The version goes in before the extension: "Qelvo-Mixer-Setup.exe" is saved as
  // "Qelvo-Mixer-Setup-1.2.0.exe".
  auto const installer = folder() / "Qelvo-Mixer-Setup-1.2.0.exe";
  // The only file left, so the partial download must have been renamed or removed.
  EXPECT_EQ(downloaded(), std::vector<std::string>{"Qelvo-Mixer-Setup-1.2.0.exe"});
  EXPECT_EQ(testing::contents(installer), bytes);
  auto const calls = launcher->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "start");
  EXPECT_EQ(calls[0].program, installer);
  EXPECT_EQ(calls[0].arguments,
            (std::vector<std::string>{"/SILENT", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS", "/SP-"}));
  EXPECT_EQ(calls[0].flags, 0x200u | 0x8u);
  // The status call above was answered from the cache, so the last request is still the download,
  // after its redirect was followed.
  auto const download = server.requests().back();
  EXPECT_EQ(download.target, "/files/installer");
  EXPECT_EQ(download.headers.at("user-agent"), "Qelvo-Mixer-Updater");
  // Both levels must be accessible to their owner alone (0700), so that no other user can swap the
  // installer before it starts.
  for (auto const& private_folder : {temp / "Qelvo Mixer", folder()}) {
    EXPECT_EQ(fs::status(private_folder).permissions() & fs::perms::all, fs::perms::owner_all);
  }
}

TEST_F(UpdateManagerTest, installs_on_macos_by_opening_the_disk_image) {
  auto published = release("2.0.0", "disk image");
  // Only the last part of a published name may be used: this one has to end up as "Qelvo Mixer
  // 2.dmg" inside the download folder, not two levels above it.
  published["file"]["name"] = "../../Qelvo Mixer 2.dmg";
  publish(published);
  start(settings("macos", "macos"));
  auto const answer = run(manager->install_update());
  EXPECT_EQ(answer["message"], "Atualização verificada. A imagem de instalação foi aberta.");
  auto const image = folder() / "Qelvo Mixer 2.dmg";
  auto const calls = launcher->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, "run");
  EXPECT_EQ(calls[0].program, "/usr/bin/hdiutil");
  // The image is examined under its ".part" name, and only one that passes gets its final name and
  // is opened, as the second call shows.
  EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"imageinfo", (folder() / "Qelvo Mixer 2.dmg.part").string()}));
  EXPECT_EQ(calls[0].limit, 20s);
  EXPECT_EQ(calls[1].kind, "start");
  EXPECT_EQ(calls[1].program, "/usr/bin/open");
  EXPECT_EQ(calls[1].arguments, std::vector<std::string>{image.string()});
  EXPECT_EQ(downloaded(), std::vector<std::string>{"Qelvo Mixer 2.dmg"});
}

TEST_F(UpdateManagerTest, every_failure_has_its_message_and_leaves_no_part_file) {
  auto const bytes = windows_installer();
  // Swapping the first two bytes keeps the size the same. The "not MZ" case also publishes the
  // matching digest, so only the check of the file's first bytes can reject it.
  auto const not_mz = "ZM" + bytes.substr(2);
  // Defaults describe an installation that would succeed on Windows, so a case names just what
  // differs. `change` edits the release before it is published; `prepare` runs afterwards and
  // alters the server or the launcher.
  struct Case {
    std::string name;
    std::string platform = "windows";
    std::string system = "windows";
    std::function<void(Json&)> change = [](Json&) {};
    std::string message;
    std::function<void()> prepare = [] {};
  };
  // The cases follow the installation through its stages: version, integrity data, address, size,
  // digest, file type, platform and start. "v1.0" counts as equal to the running 1.0.0, so it is
  // not newer. The published size is wrong by one byte in either direction, and both directions
  // give the same message.
  std::vector<Case> const cases = {
      {.name = "no newer version", .change = [](Json& r) { r["version"] = "v1.0"; },
       .message = "Nenhuma atualização está disponível para esta versão."},
      {.name = "63 digits", .change = [](Json& r) { r["file"]["sha256"] = std::string(63, 'a'); },
       .message = "O release publicado não possui dados de integridade válidos."},
      {.name = "not hexadecimal", .change = [](Json& r) { r["file"]["sha256"] = std::string(64, 'g'); },
       .message = "O release publicado não possui dados de integridade válidos."},
      {.name = "no URL", .change = [](Json& r) { r["file"].erase("download_url"); },
       .message = "O release publicado não possui dados de integridade válidos."},
      {.name = "file not an object", .change = [](Json& r) { r["file"] = "installer.exe"; },
       .message = "O release publicado não possui dados de integridade válidos."},
      {.name = "ftp", .change = [](Json& r) { r["file"]["download_url"] = "ftp://127.0.0.1/installer"; },
       .message = "O endereço do instalador publicado é inválido."},
      {.name = "no scheme", .change = [](Json& r) { r["file"]["download_url"] = "127.0.0.1/installer"; },
       .message = "O endereço do instalador publicado é inválido."},
      {.name = "one byte short", .change = [&](Json& r) { r["file"]["size_bytes"] = bytes.size() + 1; },
       .message = "O tamanho do instalador baixado não corresponde ao release publicado."},
      {.name = "longer than published", .change = [&](Json& r) { r["file"]["size_bytes"] = bytes.size() - 1; },
       .message = "O tamanho do instalador baixado não corresponde ao release publicado."},
      {.name = "other digest", .change = [](Json& r) { r["file"]["sha256"] = testing::sha256_hex("other"); },
       .message = "A verificação de segurança do instalador falhou (SHA-256 diferente)."},
      {.name = "not MZ", .change = [&](Json& r) { r["file"]["sha256"] = testing::sha256_hex(not_mz); },
       .message = "O arquivo baixado não é um instalador Windows válido.",
       .prepare = [&] { server.on("/files/installer", Answer{200, not_mz}); }},
      {.name = "linux", .platform = "linux", .message = "Atualização automática não é suportada em linux."},
      {.name = "windows installer elsewhere", .system = "linux",
       .message = "O instalador Windows só pode ser iniciado no Windows."},
      {.name = "disk image elsewhere", .platform = "macos", .system = "linux",
       .message = "A imagem DMG só pode ser aberta no macOS."},
      {.name = "hdiutil refuses", .platform = "macos", .system = "macos",
       .message = "O arquivo baixado não é uma imagem DMG válida.",
       .prepare = [&] { launcher->run_result = [] { return 1; }; }},
      {.name = "hdiutil runs over", .platform = "macos", .system = "macos",
       .message = "Não foi possível validar a imagem de instalação do macOS.",
       .prepare = [&] { launcher->run_result = [] { return std::nullopt; }; }},
      {.name = "hdiutil missing", .platform = "macos", .system = "macos",
       .message = "Não foi possível validar a imagem de instalação do macOS.",
       .prepare = [&] { launcher->run_result = []() -> std::optional<int> { throw std::system_error(ENOENT, std::generic_category()); }; }},
      {.name = "download refused", .message = "Não foi possível baixar ou iniciar a atualização.",
       .prepare = [&] { server.on("/files/installer", Answer{404, "gone", "text/plain"}); }},
      {.name = "start fails", .message = "Não foi possível baixar ou iniciar a atualização.",
       .prepare = [&] { launcher->fail_start = true; }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // Serves the good installer again, undoing the answer that a previous case may have put in its
    // place.
    auto published = release("1.2.0", bytes);
    c.change(published);
    publish(published);
    // The launcher is shared by all cases, so its behaviour is reset first; `prepare` has to come
    // after this to have an effect.
    launcher->run_result = [] { return 0; };
    launcher->fail_start = false;
    c.prepare();
    // A new manager for each case, so no cached check carries over from the one before.
    start(settings(c.platform, c.system));
    expect_install_failure(c.message);
    // Only partial files are ruled out. A finished installer may stay behind, for instance when
    // starting it fails.
    for (auto const& name : downloaded()) EXPECT_FALSE(name.ends_with(".part")) << name;
  }
}

TEST_F(UpdateManagerTest, refuses_a_download_folder_it_does_not_own) {
  publish(release("1.2.0", windows_installer()));
  start(settings());
  fs::create_directories(temp / "elsewhere");
  // The folder the manager would use is now a link to another directory. Installing must fail, and
  // the target must stay empty, which shows that nothing was written through the link.
  fs::create_directory_symlink(temp / "elsewhere", temp / "Qelvo Mixer");
  expect_install_failure("Não foi possível baixar ou iniciar a atualização.");
  EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
  // Removes the link itself, not the directory it points to, so a real folder can take its name.
  fs::remove(temp / "Qelvo Mixer");

  // Giving a folder to another user takes root. The skip returns from the test, so the checks
  // below do not run for ordinary users.
  if (::geteuid() != 0) GTEST_SKIP() << "another owner needs root";
  fs::create_directory(temp / "Qelvo Mixer");
  ASSERT_EQ(::chown((temp / "Qelvo Mixer").c_str(), 65534, 65534), 0);
  expect_install_failure("Não foi possível baixar ou iniciar a atualização.");
  EXPECT_TRUE(launcher->calls().empty());
}

TEST_F(UpdateManagerTest, an_open_folder_of_ours_is_closed_again) {
  publish(release("1.2.0", windows_installer()));
  start(settings());
  fs::create_directories(folder());
  // Starts from a folder open to everyone (0777). As it belongs to the current user, the
  // installation goes ahead and narrows it to 0700, where a foreign folder is refused.
  fs::permissions(folder(), fs::perms::all);
  run(manager->install_update());
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(UpdateManagerTest, a_second_install_waits_for_the_first) {
  // Server handlers and the launcher add to the same list, so the lock keeps it intact when they
  // run on different threads.
  std::mutex mutex;
  std::vector<std::string> events;
  auto note = [&](std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  auto const bytes = windows_installer();
  // `release` runs while this capture is built and registers its own answer for /files/installer.
  // The recording handler for that path must therefore be set afterwards, or it would be replaced.
  server.on(LATEST, [&, body = Json{{"data", release("1.2.0", bytes)}}.dump()](testing::ServedRequest const&) {
    note("check");
    return Answer{200, body};
  });
  server.on("/files/installer", [&](testing::ServedRequest const&) {
    note("download");
    // The delay keeps the first installation busy long enough for a second one to overlap it if
    // nothing held it back.
    return Answer{200, bytes, "application/octet-stream", {}, 200ms};
  });
  launcher->on_call = [&](testing::RecordingLauncher::Call const& call) { note(call.kind); };
  start(settings());
  auto both = [](UpdateManager& updates) -> net::awaitable<void> {
    using namespace boost::asio::experimental::awaitable_operators;
    // `&&` starts both installations together and finishes when both have succeeded; if one fails,
    // the other is cancelled.
    co_await (updates.install_update() && updates.install_update());
  };
  run(both(*manager), 20s);
  // Overlapping runs would put two checks or two downloads side by side. The second "check" also
  // shows that the waiting installation asks the server again and does not reuse the first one's
  // answer.
  EXPECT_EQ(events, (std::vector<std::string>{"check", "download", "start", "check", "download", "start"}));
}

}  // namespace
}  // namespace qelvo::service
