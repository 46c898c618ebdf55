/*
 * Runs the real service on a free local port and checks its musician profile routes over HTTP:
 * create, update, delete, login, import, export and the access address. Each request uses its own
 * connection, and the tests compare both the answer and the musicians.json file in a temporary
 * data directory. Client and service share the test's io context, so requests progress while run()
 * drives it. Files and environment variables that a test needs must be in place before start().
 * Refused requests must leave the stored file exactly as it was.
 */
#include "service/musicians/musician_api.hpp"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <fstream>
#include <regex>
#include <sstream>

#include "http_test_client.hpp"
#include "service/app/service.hpp"
#include "support/io_test.hpp"
#include "temp_env.hpp"

namespace qelvo::service {
namespace {

using testing::HttpConnection;
using testing::Reply;
using testing::ScopedEnv;
using testing::TempDir;
using testing::contents;
using testing::write;
namespace fs = std::filesystem;

// Both the service and the tests' own hash_pin call use this low count, which keeps the many PIN
// hashes in these tests quick.
constexpr int FAST_HASHING = 1000;
constexpr std::string_view ACCESS_REFUSED = R"({"ok":false,"error":"PIN de acesso inválido"})";

// Answers are compared as text, so key order matters: Json keeps keys in the order they were
// inserted, "ok" before "error".
std::string error(std::string_view message) {
  return Json{{"ok", false}, {"error", message}}.dump();
}

// One request on its own connection, with the access PIN header when given.
net::awaitable<Reply> send(std::uint16_t port, std::string method, std::string target, std::optional<std::string> body,
                           std::optional<std::string> pin) {
  // The arguments are taken by value because the coroutine may outlive the caller's own strings.
  // An absent PIN sends no header at all, while an empty one sends the header with an empty value.
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (pin) text += "X-Qelvo-Pin: " + *pin + "\r\n";
  // Content-Length counts bytes, and size() gives bytes, so accented UTF-8 text in a body is
  // measured correctly.
  if (body) text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body->size()) + "\r\n";
  text += "\r\n" + body.value_or("");
  auto connection = co_await HttpConnection::open(port);
  co_return co_await connection.raw(std::move(text));
}

// Wraps profiles in the envelope that import accepts. The version has to be the number 1; the text
// "1" is refused.
Json export_of(std::vector<Json> profiles) {
  return Json{{"format", "qelvo-mixer-musicians"}, {"version", 1}, {"profiles", std::move(profiles)}};
}

class MusicianApiTest : public testing::IoTest {
 protected:
  void TearDown() override {
    if (service) run(service->stop());
  }

  // This is a separate step and not part of SetUp, so a test can first write an older
  // musicians.json, a config.json or an environment variable. Port 0 lets the system pick a free
  // port, which call() then reads back from the service.
  void start() {
    ServiceOptions options;
    options.listen_address = "127.0.0.1";
    options.port = 0;
    options.resource_dir = resources.path();
    options.pin_hash_iterations = FAST_HASHING;
    service.emplace(io.get_executor(), options);
    service->start();
  }

  // An absent body sends none, whereas a Json null would be sent as the text "null".
  Reply call(std::string method, std::string target, std::optional<Json> body = {},
             std::optional<std::string> pin = {}) {
    std::optional<std::string> text;
    if (body) text = body->dump();
    return run(send(service->port(), std::move(method), std::move(target), std::move(text), std::move(pin)));
  }
  Reply create(Json body) { return call("POST", "/api/musicos", std::move(body)); }
  // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
  std::string create_id(Json body) {
    auto const reply = create(std::move(body));
    EXPECT_EQ(reply.status, 200u) << reply.body;
    return reply.json()["profile"]["id"];
  }
  Json listed() { return call("GET", "/api/musicos").json()["profiles"]; }
  fs::path file() const { return data / "musicians.json"; }
  Json stored() { return read_json(file(), nullptr); }
  // Returns a copy of the first stored profile with this id, or a null Json when there is none.
  Json stored_profile(std::string const& id) {
    auto const document = stored();
    for (auto const& profile : document["profiles"]) {
      if (profile["id"] == id) return profile;
    }
    return nullptr;
  }

  // Order matters here: data_env is initialised from data, and service comes last so that it is
  // destroyed before the directories and variables it was started with.
  TempDir data, resources;
  ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  ScopedEnv host_env{"QELVO_MIXER_HOST", "127.0.0.1"};
  ScopedEnv pin_env{"KESTO_PIN", std::nullopt};
  ScopedEnv port_env{"QELVO_MIXER_PORT", std::nullopt};
  std::optional<Service> service;
};

TEST_F(MusicianApiTest, creating_validates_the_profile) {
  start();
  // The limit applies after trimming and counts characters, not bytes: 20 A's leave room for 10 of
  // the Ç's. Since Ç takes two bytes in UTF-8, a cut at 30 bytes would have kept only five.
  std::string const long_name = "  " + std::string(20, 'A') + "ÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇÇ ";
  std::string const defaults =
      R"(["input:1","input:2","input:3","input:4","input:5","input:6","input:7","input:8","input:9","input:10",)"
      R"("input:11","input:12","input:13","input:14","input:15","input:16","digital:1","fx_return:1","fx_return:2"])";
  struct Case {
    std::string_view name;
    Json body;
    unsigned status;
    std::string answer;  // the public profile without id, or the error answer
  };
  // An absent field takes its default, but a present one must be usable: no auxiliary gives 1,
  // while null is an error. Numbers lose their fraction (3.7 becomes 3), yet the text "3.5" is
  // refused. Unknown, out-of-range, repeated or non-text sources are dropped without an error, and
  // the rest keep their order and spelling, as "input:03" does. Only a list left empty by this is
  // refused. A PIN of spaces counts as none.
  Case const cases[] = {
      {"name cut to 30 characters", {{"name", long_name}, {"sources", {"input:1"}}}, 200,
       R"({"name":"AAAAAAAAAAAAAAAAAAAAÇÇÇÇÇÇÇÇÇÇ","auxiliary":1,"sources":["input:1"],"enabled":true,"has_pin":false})"},
      {"blank name", {{"name", "   "}}, 400, error("Informe o nome do músico")},
      {"no name", {{"auxiliary", 2}}, 400, error("Informe o nome do músico")},
      {"aux as text", {{"name", "Ana"}, {"auxiliary", "9"}, {"sources", {"input:1"}}}, 200,
       R"({"name":"Ana","auxiliary":9,"sources":["input:1"],"enabled":true,"has_pin":false})"},
      {"aux with a fraction", {{"name", "Ana"}, {"auxiliary", 3.7}, {"sources", {"input:1"}}}, 200,
       R"({"name":"Ana","auxiliary":3,"sources":["input:1"],"enabled":true,"has_pin":false})"},
      {"aux 15", {{"name", "Ana"}, {"auxiliary", 15}}, 400, error("O retorno deve ser um AUX entre 1 e 14")},
      {"aux 0", {{"name", "Ana"}, {"auxiliary", "0"}}, 400, error("O retorno deve ser um AUX entre 1 e 14")},
      {"aux null", {{"name", "Ana"}, {"auxiliary", nullptr}}, 400, error("Auxiliar inválido")},
      {"aux 3.5 as text", {{"name", "Ana"}, {"auxiliary", "3.5"}}, 400, error("Auxiliar inválido")},
      {"aux letter", {{"name", "Ana"}, {"auxiliary", "a"}}, 400, error("Auxiliar inválido")},
      {"sources filtered", {{"name", "Ana"}, {"sources", {"input:3", "bus:1", "input:3", "input:33"}}}, 200,
       R"({"name":"Ana","auxiliary":1,"sources":["input:3"],"enabled":true,"has_pin":false})"},
      {"sources kept as written", {{"name", "Ana"}, {"sources", {"fx_return:2", "input:03", 4, "digital:1"}}}, 200,
       R"({"name":"Ana","auxiliary":1,"sources":["fx_return:2","input:03","digital:1"],"enabled":true,"has_pin":false})"},
      {"only an unknown entity", {{"name", "Ana"}, {"sources", {"bus:1"}}}, 400,
       error("Selecione ao menos uma fonte para o músico")},
      {"sources not a list", {{"name", "Ana"}, {"sources", "input:1"}}, 400, error("Lista de fontes inválida")},
      {"default sources", {{"name", "Ana"}}, 200,
       R"({"name":"Ana","auxiliary":1,"sources":)" + defaults + R"(,"enabled":true,"has_pin":false})"},
      {"three-digit pin", {{"name", "Ana"}, {"pin", "123"}}, 400, error("O PIN do músico deve ter de 4 a 8 dígitos")},
      {"pin with a letter", {{"name", "Ana"}, {"pin", "12345a"}}, 400,
       error("O PIN do músico deve ter de 4 a 8 dígitos")},
      {"nine-digit pin", {{"name", "Ana"}, {"pin", "123456789"}}, 400,
       error("O PIN do músico deve ter de 4 a 8 dígitos")},
      {"disabled", {{"name", "Ana"}, {"sources", {"input:1"}}, {"enabled", 0}, {"pin", "  "}}, 200,
       R"({"name":"Ana","auxiliary":1,"sources":["input:1"],"enabled":false,"has_pin":false})"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before each request so that a refused profile can be shown to leave the file
    // unchanged, byte for byte.
    auto const before = contents(file());
    auto const reply = create(c.body);
    EXPECT_EQ(reply.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(reply.body, c.answer);
      EXPECT_EQ(contents(file()), before);
      continue;
    }
    auto profile = reply.json()["profile"];
    auto const id = profile["id"].get<std::string>();
    // The id is generated and differs on each run, so its shape is checked on its own and it is
    // then removed before the exact comparison.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{10}"))) << id;
    profile.erase("id");
    EXPECT_EQ(profile.dump(), c.answer);
    // A new profile goes to the end of the list, and the list shows it in the same public form as
    // the creation answer.
    EXPECT_EQ(listed().back(), reply.json()["profile"]);
  }
  EXPECT_EQ(stored()["schema_version"], 1);
}

TEST_F(MusicianApiTest, a_pin_is_stored_only_as_its_hash) {
  start();
  // The id and pin_hash sent by the client are ignored. The PIN is trimmed but stays text, so its
  // leading zeros count: "0042" matches the hash and "42" does not.
  auto const id = create_id({{"name", "Ana"}, {"pin", " 0042 "}, {"id", "chosen"}, {"pin_hash", "forged"}});
  EXPECT_NE(id, "chosen");
  auto const profile = stored_profile(id);
  std::vector<std::string> keys;
  for (auto const& [key, value] : profile.items()) keys.push_back(key);
  // The stored form has pin_hash where the public one has has_pin, and there is no "pin" key.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "pin_hash", "auxiliary", "sources", "enabled"}));
  auto const hash = profile["pin_hash"].get<std::string>();
  EXPECT_TRUE(pin_hash_matches(hash, "0042"));
  EXPECT_FALSE(pin_hash_matches(hash, "42"));
  EXPECT_EQ(contents(file()).find("0042"), std::string::npos);
  EXPECT_EQ(listed()[0]["has_pin"], true);
  EXPECT_EQ(call("POST", "/api/musico/login", Json{{"id", id}, {"pin", "0042"}}).status, 200u);
}

TEST_F(MusicianApiTest, updating_keeps_what_is_not_given) {
  start();
  auto const id = create_id({{"name", "Ana"}, {"pin", "1234"}, {"auxiliary", 5}, {"sources", {"input:2"}}});
  auto const hash = stored_profile(id)["pin_hash"];
  auto update = [&](Json body) { return call("PUT", "/api/musicos/" + id, std::move(body)); };

  // An empty PIN means "not given" and keeps the stored hash, so a form can send the field back
  // blank. The id in the body is ignored; the one in the path decides.
  auto reply = update({{"pin", ""}, {"name", "Bia"}, {"id", "other"}});
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.json().dump(), R"({"ok":true,"profile":{"id":")" + id +
                                     R"(","name":"Bia","auxiliary":5,"sources":["input:2"],"enabled":true,"has_pin":true}})");
  EXPECT_EQ(stored_profile(id)["pin_hash"], hash);

  EXPECT_EQ(update({{"enabled", false}}).json()["profile"]["has_pin"], true);
  EXPECT_EQ(stored_profile(id)["pin_hash"], hash);
  EXPECT_EQ(stored_profile(id)["enabled"], false);

  auto const before = contents(file());
  // Both fields are wrong here, and the auxiliary is the one reported: it is checked before the
  // PIN. Neither request may save a part of the change.
  EXPECT_EQ(update({{"auxiliary", 20}, {"pin", "9"}}).body, error("O retorno deve ser um AUX entre 1 e 14"));
  EXPECT_EQ(update({{"pin", "9"}}).body, error("O PIN do músico deve ter de 4 a 8 dígitos"));
  EXPECT_EQ(contents(file()), before);

  EXPECT_EQ(update({{"pin", "5678"}}).json()["profile"]["has_pin"], true);
  EXPECT_TRUE(pin_hash_matches(stored_profile(id)["pin_hash"].get<std::string>(), "5678"));

  // Unlike the empty string, a PIN made of spaces removes the stored one. The hash then becomes an
  // empty string instead of disappearing from the file.
  EXPECT_EQ(update({{"pin", " "}}).json()["profile"]["has_pin"], false);
  EXPECT_EQ(stored_profile(id)["pin_hash"], "");

  auto const missing = call("PUT", "/api/musicos/nope", Json{{"name", "X"}});
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.body, error("Perfil de músico não encontrado"));
}

TEST_F(MusicianApiTest, deleting_removes_every_profile_with_the_id) {
  // The older file layout is a bare array, and this one holds the id "a" twice. Deleting takes out
  // both entries and saves the rest in the current layout, with an empty pin_hash added to "b" but
  // its other absent fields left absent.
  write(file(), R"([{"id": "a", "name": "A"}, {"id": "b", "name": "B"}, {"id": "a", "name": "A2"}])");
  start();
  auto const reply = call("DELETE", "/api/musicos/a");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, R"({"ok":true})");
  EXPECT_EQ(stored(), Json::parse(R"({"schema_version": 1, "profiles": [{"id": "b", "name": "B", "pin_hash": ""}]})"));
  // With both entries gone the same id is now unknown, hence the 404.
  auto const again = call("DELETE", "/api/musicos/a");
  EXPECT_EQ(again.status, 404u);
  EXPECT_EQ(again.body, error("Perfil de músico não encontrado"));
}

TEST_F(MusicianApiTest, a_musician_logs_in_with_the_profile_pin) {
  start();
  auto const with_pin = create_id({{"name", "Ana"}, {"pin", "0042"}, {"sources", {"input:1"}}});
  auto const disabled = create_id({{"name", "Bia"}, {"pin", "1111"}, {"enabled", false}});
  auto const open = create_id({{"name", "Caio"}});
  struct Case {
    std::string_view name;
    Json body;
    unsigned status;
    std::string answer;
  };
  // The given PIN is trimmed and then compared as text, so "42" fails against "0042". A disabled
  // profile answers exactly like an unknown id, even with its right PIN, so the caller cannot tell
  // the two apart.
  Case const cases[] = {
      {"right pin", {{"id", with_pin}, {"pin", " 0042 "}}, 200,
       R"({"ok":true,"profile":{"id":")" + with_pin +
           R"(","name":"Ana","auxiliary":1,"sources":["input:1"],"enabled":true,"has_pin":true}})"},
      {"wrong pin", {{"id", with_pin}, {"pin", "42"}}, 401, error("PIN incorreto")},
      {"no pin", {{"id", with_pin}}, 401, error("PIN incorreto")},
      {"disabled with the right pin", {{"id", disabled}, {"pin", "1111"}}, 404, error("Perfil indisponível")},
      {"unknown id", {{"id", "0000000000"}, {"pin", "1111"}}, 404, error("Perfil indisponível")},
      {"no id", {{"pin", "1111"}}, 404, error("Perfil indisponível")},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const reply = call("POST", "/api/musico/login", c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.answer);
  }
  // A profile without a PIN lets anyone in, whatever PIN is sent, null included.
  for (auto const& pin : {Json(""), Json("9999"), Json(nullptr)}) {
    auto const reply = call("POST", "/api/musico/login", Json{{"id", open}, {"pin", pin}});
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.json()["profile"]["has_pin"], false);
  }
  EXPECT_EQ(call("POST", "/api/musico/login", Json::array()).status, 422u);
}

TEST_F(MusicianApiTest, an_import_is_refused_whole) {
  write(file(), R"({"schema_version": 1, "profiles": [{"id": "keep", "name": "Ana"}]})");
  start();
  Json const valid{{"name", "Ana"}, {"id", "a1"}};
  // One more than the limit of 100. The entries are valid and have no ids, so only their number
  // can cause the refusal.
  std::vector<Json> too_many(101, Json{{"name", "X"}});
  struct Case {
    std::string_view name;
    Json body;
    std::string_view message;
  };
  // Positions in the messages count from 1. Ids are trimmed before they are compared, so " a1 "
  // repeats "a1". In the non-object case the third entry also repeats an id, but the error at
  // position 2 is the one reported.
  Case const cases[] = {
      {"other format", {{"format", "other"}, {"version", 1}, {"profiles", Json::array()}},
       "Arquivo de perfis incompatível com o Qelvo Mixer"},
      {"no format", {{"version", 1}, {"profiles", Json::array()}}, "Arquivo de perfis incompatível com o Qelvo Mixer"},
      {"version 2", {{"format", "qelvo-mixer-musicians"}, {"version", 2}, {"profiles", Json::array()}},
       "Versão do arquivo de perfis não suportada"},
      {"version as text", {{"format", "qelvo-mixer-musicians"}, {"version", "1"}, {"profiles", Json::array()}},
       "Versão do arquivo de perfis não suportada"},
      {"profiles not a list", {{"format", "qelvo-mixer-musicians"}, {"version", 1}, {"profiles", valid}},
       "O arquivo não contém uma lista de perfis válida"},
      {"no profiles", {{"format", "qelvo-mixer-musicians"}, {"version", 1}},
       "O arquivo não contém uma lista de perfis válida"},
      {"101 profiles", export_of(too_many), "O arquivo excede o limite de 100 perfis"},
      {"non-object at 2", export_of({valid, 5, valid}), "Perfil 2 inválido"},
      {"duplicate id", export_of({valid, {{"id", " a1 "}, {"name", "Bia"}}}), "Perfil 2: identificador duplicado"},
      {"invalid at 3", export_of({valid, {{"name", "B"}}, {{"name", "C"}, {"auxiliary", 15}}}),
       "Perfil 3: O retorno deve ser um AUX entre 1 e 14"},
      {"bad pin at 1", export_of({{{"name", "C"}, {"pin", "12"}}}), "Perfil 1: O PIN do músico deve ter de 4 a 8 dígitos"},
  };
  auto const before = contents(file());
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const reply = call("POST", "/api/musicos/importar", c.body);
    EXPECT_EQ(reply.status, 400u);
    EXPECT_EQ(reply.body, error(c.message));
  }
  EXPECT_EQ(call("POST", "/api/musicos/importar", Json::array()).body,
            error("O corpo da requisição deve ser um objeto JSON"));
  // One bad profile stops the whole import, the valid ones before it included. A backup is made
  // only for an import that goes ahead, so the folder does not exist yet.
  EXPECT_EQ(contents(file()), before);
  EXPECT_FALSE(fs::exists(data / "backups"));
}

TEST_F(MusicianApiTest, export_then_import_restores_the_profiles_without_pins) {
  start();
  create_id({{"name", "Ana"}, {"pin", "1234"}, {"auxiliary", 3}, {"sources", {"input:5", "fx_return:1"}}});
  create_id({{"name", "Bia"}, {"enabled", false}, {"auxiliary", "14"}, {"sources", {"digital:1"}}});
  create_id({{"name", "Caio"}});
  auto const exported = call("GET", "/api/musicos/exportar");
  EXPECT_EQ(exported.status, 200u);
  EXPECT_EQ(exported.header(boost::beast::http::field::content_disposition),
            R"(attachment; filename="qelvo-mixer-musicos.json")");
  auto const document = exported.json();
  EXPECT_EQ(document["format"], "qelvo-mixer-musicians");
  EXPECT_EQ(document["version"], 1);

  auto expected = listed();
  // Exports carry neither PINs nor hashes, so after the round trip each profile is expected back
  // unchanged except for has_pin, which turns false even for Ana.
  for (auto& profile : expected) profile["has_pin"] = false;
  ASSERT_EQ(document["profiles"].size(), 3u);
  for (std::size_t index = 0; index < 3; ++index) {
    auto view = expected[index];
    view.erase("has_pin");
    EXPECT_EQ(document["profiles"][index], view);
  }

  auto const file_before = contents(file());
  // Deleting Ana first gives the import something to restore. She comes back in first place with
  // her old id, because the import replaces the list and keeps the ids it is given.
  call("DELETE", "/api/musicos/" + expected[0]["id"].get<std::string>());
  auto const imported = call("POST", "/api/musicos/importar", document);
  EXPECT_EQ(imported.status, 200u);
  EXPECT_EQ(imported.json(), (Json{{"ok", true}, {"profiles", expected}}));
  EXPECT_EQ(listed(), expected);

  // There is one backup, since only the import makes one. It holds the two profiles left after the
  // deletion, not the three from before it.
  std::vector<fs::path> backups(fs::directory_iterator(data / "backups"), fs::directory_iterator{});
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(backups[0].filename().string().starts_with("musicians-"));
  EXPECT_NE(contents(backups[0]), file_before);  // the file as it was just before the import
  EXPECT_EQ(Json::parse(contents(backups[0]))["profiles"].size(), 2u);
}

TEST_F(MusicianApiTest, an_import_may_empty_the_list_or_bring_pins) {
  write(file(), R"([{"id": "old", "name": "Ana"}])");
  start();
  // An empty list is a valid import and clears the stored profiles; it is not taken for a missing
  // one.
  EXPECT_EQ(call("POST", "/api/musicos/importar", export_of({})).body, R"({"ok":true,"profiles":[]})");
  EXPECT_EQ(stored(), Json::parse(R"({"schema_version": 1, "profiles": []})"));
  // Although exports leave PINs out, an imported profile may bring one in clear, which is hashed
  // on the way in like that of a created profile.
  auto const reply = call("POST", "/api/musicos/importar", export_of({{{"name", "Bia"}, {"pin", "2468"}}}));
  EXPECT_EQ(reply.json()["profiles"][0]["has_pin"], true);
  auto const id = reply.json()["profiles"][0]["id"].get<std::string>();
  EXPECT_TRUE(pin_hash_matches(stored_profile(id)["pin_hash"].get<std::string>(), "2468"));
}

TEST_F(MusicianApiTest, an_older_file_with_clear_pins_still_logs_in_and_is_hashed_on_save) {
  // The PINs are in clear here and one has spaces around it. Login has to work on this form before
  // anything has been saved, and the spaces do not count.
  write(file(), R"([{"id": "ana", "name": "Ana", "pin": " 1234 ", "auxiliary": 2, "sources": ["input:1"]},)"
                R"( {"id": "bia", "name": "Bia", "pin": "", "auxiliary": 3, "sources": ["input:2"]}])");
  start();
  auto login = [&](std::string id, std::string pin) {
    return call("POST", "/api/musico/login", Json{{"id", id}, {"pin", pin}}).status;
  };
  EXPECT_EQ(listed()[0]["has_pin"], true);
  EXPECT_EQ(listed()[1]["has_pin"], false);
  EXPECT_EQ(login("ana", "1234"), 200u);
  EXPECT_EQ(login("ana", "12345"), 401u);

  // Renaming one profile saves the whole list, so both are converted: Ana's clear PIN becomes a
  // hash, and Bia's empty one becomes an empty pin_hash in the same place. Ana keeps her PIN
  // although the request did not mention it.
  EXPECT_EQ(call("PUT", "/api/musicos/ana", Json{{"name", "Ana Paula"}}).json()["profile"]["has_pin"], true);
  auto const saved = stored();
  EXPECT_EQ(saved["schema_version"], 1);
  auto const& ana = saved["profiles"][0];
  EXPECT_FALSE(ana.contains("pin"));
  EXPECT_TRUE(pin_hash_matches(ana["pin_hash"].get<std::string>(), "1234"));
  EXPECT_EQ(saved["profiles"][1].dump(),
            R"({"id":"bia","name":"Bia","pin_hash":"","auxiliary":3,"sources":["input:2"]})");
  EXPECT_EQ(contents(file()).find("1234"), std::string::npos);
  EXPECT_EQ(login("ana", "1234"), 200u);
  EXPECT_EQ(login("ana", "4321"), 401u);
}

net::awaitable<std::vector<unsigned>> create_together(std::uint16_t port) {
  using namespace net::experimental::awaitable_operators;
  // This lambda is not a coroutine itself. It passes the port and finished strings by value to
  // send(), so the requests do not depend on its captures or its name argument.
  auto creating = [port](std::string name) {
    return send(port, "POST", "/api/musicos", Json{{"name", name}, {"pin", "1234"}}.dump(), std::nullopt);
  };
  // The && operator runs the four requests concurrently and resumes once all have answered. If
  // their load-and-save steps overlapped, a later save could wipe out an earlier profile.
  auto [a, b, c, d] = co_await (creating("A") && creating("B") && creating("C") && creating("D"));
  co_return std::vector<unsigned>{a.status, b.status, c.status, d.status};
}

TEST_F(MusicianApiTest, simultaneous_creations_all_reach_the_file) {
  start();
  EXPECT_EQ(run(create_together(service->port())), (std::vector<unsigned>(4, 200u)));
  std::vector<std::string> names;
  auto const document = stored();
  for (auto const& profile : document["profiles"]) names.push_back(profile["name"]);
  // The order in which the requests are served is not fixed, so only the set of names is compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(MusicianApiTest, changing_routes_need_the_access_pin) {
  write(data / "config.json", Json{{"pin_hash", hash_pin("2468", FAST_HASHING)}}.dump());
  write(file(), R"([{"id": "a", "name": "Ana"}])");
  start();
  struct Case {
    std::string method, target;
    std::optional<Json> body;
    unsigned status_with_pin;
  };
  // The cases run in order on the same file, and the import puts back a profile with id "a" for
  // the PUT to find. Deleting an unknown id gives 404 with the right PIN but 401 without it: the
  // PIN is checked before the profile is looked up.
  Case const cases[] = {
      {"GET", "/api/musicos/exportar", {}, 200},
      {"POST", "/api/musicos/importar", export_of({{{"id", "a"}, {"name", "Ana"}}}), 200},
      {"POST", "/api/musicos", Json{{"name", "Bia"}}, 200},
      {"PUT", "/api/musicos/a", Json{{"name", "Ana"}}, 200},
      {"DELETE", "/api/musicos/zzz", {}, 404},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    auto const before = contents(file());
    // These stand for no header, a wrong PIN and an empty header value.
    for (auto const& pin : {std::optional<std::string>(), std::optional<std::string>("1357"),
                            std::optional<std::string>("")}) {
      auto const refused = call(c.method, c.target, c.body, pin);
      EXPECT_EQ(refused.status, 401u);
      EXPECT_EQ(refused.body, ACCESS_REFUSED);
    }
    EXPECT_EQ(contents(file()), before);
    EXPECT_EQ(call(c.method, c.target, c.body, "2468").status, c.status_with_pin);
  }
  // The profile list, the access address and the musician login stay open without the access PIN.
  EXPECT_EQ(call("GET", "/api/musicos").status, 200u);
  EXPECT_EQ(call("GET", "/api/musicos/acesso").status, 200u);
  EXPECT_EQ(call("POST", "/api/musico/login", Json{{"id", "a"}}).status, 200u);
}

TEST_F(MusicianApiTest, an_environment_access_pin_guards_too) {
  // Set before start(), over the fixture's cleared variable. There is no config.json in this test,
  // so the PIN can come only from the environment.
  ScopedEnv pin("KESTO_PIN", "2468");
  start();
  EXPECT_EQ(call("POST", "/api/musicos", Json{{"name", "Ana"}}).body, ACCESS_REFUSED);
  EXPECT_EQ(call("POST", "/api/musicos", Json{{"name", "Ana"}}, "2468").status, 200u);
}

TEST_F(MusicianApiTest, the_access_address_points_at_the_monitor_page_on_the_bound_port) {
  ScopedEnv port("QELVO_MIXER_PORT", "9123");  // the service was given port 0: the bound one wins
  start();
  auto const reply = call("GET", "/api/musicos/acesso");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, R"({"url":"http://127.0.0.1:)" + std::to_string(service->port()) + R"(/monitor"})");
}

}  // namespace
}  // namespace qelvo::service
