// Show files against the simulator, through the service's routes: save, preview, restore with
// choices and safes, the refusals, and a console fault in the middle of a restore.
#include "service/shows/show_api.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "async/timeout.hpp"
#include "console/models/input_offsets.hpp"
#include "console/protocol/commands.hpp"
#include "http_test_client.hpp"
#include "quick_mixers.hpp"
#include "service/app/service.hpp"
#include "service/shows/show_console.hpp"
#include "service/shows/show_store.hpp"
#include "support/io_test.hpp"
#include "support/sim_fixture.hpp"
#include "temp_env.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using console::InputOffset;
using testing::Reply;
using testing::ScopedEnv;
using testing::TempDir;

// The refusal test starts the service with this PIN; the other tests start it without one.
constexpr char const* PIN = "2468";

// The exact text of a refusal's body. Tests compare it as a string, so key order and spacing must
// match as well as the message.
std::string error(std::string_view message) { return Json{{"ok", false}, {"error", message}}.dump(); }

// Writes the request by hand, so a test can send a body that is not JSON and choose what the PIN
// header holds. The arguments come by value because an awaitable runs only once it is awaited or
// spawned, when a reference could already point at a dead temporary of the caller.
net::awaitable<Reply> send(std::uint16_t port, std::string method, std::string target, std::string body,
                           std::optional<std::string> pin) {
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  // No value leaves the header out; an empty string still sends it, blank.
  if (pin) text += "X-Qelvo-Pin: " + *pin + "\r\n";
  text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  auto connection = co_await testing::HttpConnection::open(port);
  co_return co_await connection.raw(std::move(text));
}

// Gives each test its own simulated console and service. A test has to call start() first, because
// call() needs the service's port and input_word() needs the simulator's model.
class ShowApiTest : public testing::IoTest {
 protected:
  // Stops the service while the simulator still exists. The check covers a test that ended before
  // start() had built the service.
  void TearDown() override {
    if (service) run(service->stop());
  }

  // The order matters: the simulator must run before its host can go into the environment, and the
  // environment must be set before the service is built, or the service could read an old host or
  // PIN.
  void start(std::string model, std::optional<std::string> pin = {}) {
    console::sim::SimOptions sim_options;
    sim_options.model = std::move(model);
    sim = testing::start_simulator(sim_options);
    host_env.emplace("QELVO_MIXER_HOST", sim->host());
    pin_env.emplace("KESTO_PIN", pin);
    _pin = pin;
    ServiceOptions options;
    options.listen_address = "127.0.0.1";
    // Port 0 lets the system pick a free port; call() asks the service which one it got.
    options.port = 0;
    options.resource_dir = resources.path();
    options.mixer_factory = testing::quick_mixers(io.get_executor(), 500ms);
    service.emplace(io.get_executor(), options);
    service->start();
  }

  // A null body is sent as no bytes at all, not as the text "null". A PIN given here replaces the
  // one from start() even when it is an empty string, which is how the refusal test presents a
  // wrong one.
  Reply call(std::string method, std::string target, Json body = nullptr, std::optional<std::string> pin = {}) {
    auto text = body.is_null() ? std::string() : body.dump();
    return run(send(service->port(), std::move(method), std::move(target), std::move(text), pin ? pin : _pin), 20s);
  }
  std::string save(std::string name) {
    auto const reply = call("POST", "/api/shows", {{"name", name}});
    // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and does not compile
    // in a function that returns one.
    EXPECT_EQ(reply.status, 200u) << reply.body;
    return reply.json()["show"]["id"];
  }
  ShowFile saved(std::string const& id) {
    auto const reply = call("GET", "/api/shows/" + id + "/arquivo");
    EXPECT_EQ(reply.status, 200u) << reply.body;
    return parse_show(parse_json(reply.body));
  }
  // Starts a restore and waits for its end; the final progress.
  Json restore(std::string const& id, Json choices = nullptr) {
    auto const started = call("POST", "/api/shows/" + id + "/restaurar", std::move(choices));
    // Status 200 means only that the restore has begun. Whether it worked is told by the progress
    // that finished_restore() returns.
    EXPECT_EQ(started.status, 200u) << started.body;
    return finished_restore();
  }
  Json finished_restore() {
    // Polls the progress route every 10 ms until the restore is no longer running. The port is a
    // parameter of the coroutine and so lives in its frame; a capture would live in the lambda
    // object instead.
    return run(
        [](std::uint16_t port) -> net::awaitable<Json> {
          for (;;) {
            auto const reply = co_await testing::fetch(port, "GET", "/api/shows/restauracao");
            auto progress = reply.json();
            if (!progress.at("running").get<bool>()) co_return progress;
            co_await sleep_for(10ms);
          }
        }(service->port()),
        60s);
  }
  // A full read through the service's own console link.
  ConsoleShowState full_read() { return run(read_show_state(service->bridge()), 30s); }

  console::ParameterNumber input_word(int channel, int offset) const {
    // The model maps the offset constant to its own layout, so the same call finds, say, the fader
    // on a 16 or a 32 channel console.
    auto const& m = sim->model();
    return static_cast<console::ParameterNumber>(m.input_processing_base(channel) + m.input_processing_offset(offset));
  }

  // Destruction runs in reverse order: the service goes before the simulator it talks to, then the
  // environment entries, and the folders last. Keep that order when adding members.
  TempDir data, resources;
  ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  std::optional<ScopedEnv> pin_env;
  std::optional<ScopedEnv> host_env;
  std::unique_ptr<console::sim::SimConsole> sim;
  std::optional<Service> service;

 private:
  std::optional<std::string> _pin;
};

// Every word and name of the show changed on the console itself.
void scramble(console::sim::SimConsole& sim, ShowFile const& show) {
  console::ParameterPairs pairs;
  // Flipping bits 0 and 2 changes any value and keeps it within 16 bits: 0 becomes 5, 1100 becomes
  // 1097, 65535 becomes 65530. No word can match the show by chance, so the restore has to send
  // them all.
  for (auto const& [number, value] : show.parameters) pairs.emplace_back(number, static_cast<console::ParameterValue>(value ^ 0x5));
  sim.set_parameters(pairs);
  for (auto const& [index, name] : show.object_names) sim.rename_object(index, "x" + std::to_string(index));
}

class ShowRoundTripTest : public ShowApiTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ShowRoundTripTest, brings_back_every_word_and_name_of_a_scrambled_console) {
  start(GetParam());
  auto const id = save("Ensaio");
  auto const show = saved(id);
  ASSERT_EQ(show.model->key, sim->model().key);
  scramble(*sim, show);

  auto const outcome = restore(id);
  EXPECT_EQ(outcome.at("error"), nullptr);
  EXPECT_EQ(outcome.at("failed"), Json::array());
  // Each word and each name counts as one item, and scramble() changed them all, so both counters
  // must reach this sum.
  auto const sent = static_cast<int>(show.parameters.size() + show.object_names.size());
  EXPECT_EQ(outcome.at("written"), sent);
  EXPECT_EQ(outcome.at("verified"), sent);
  EXPECT_EQ(outcome.at("done"), outcome.at("total"));

  auto const read = full_read();
  // Reads the console again instead of relying on the restore's own counters. ASSERT stops at the
  // first wrong word, which avoids one failure line per word.
  for (auto const& [number, value] : show.parameters) ASSERT_EQ(read.values.at(number), value) << number;
  for (auto const& [index, name] : show.object_names) EXPECT_EQ(read.names.at(index), name) << index;
}

INSTANTIATE_TEST_SUITE_P(models, ShowRoundTripTest,
                         ::testing::Values("vantrel16", "vantrel24", "vantrel32", "krovel20", "krovel32"));

TEST_F(ShowApiTest, safes_keep_fader_and_mute_while_the_processing_comes_back) {
  start("vantrel16");
  auto const fader = input_word(3, InputOffset::FADER);
  auto const mute = input_word(3, InputOffset::MUTE);
  auto const band_gain = input_word(3, InputOffset::EQ3_GAIN);
  // Saves channel 3 with these values, then moves all three words: the band gain goes from 500 to
  // 535, which is 0.0 to 3.5 dB. With faders and mutes held, the gain is the one word left to
  // restore.
  sim->set_parameters({{fader, 1100}, {mute, 1}, {band_gain, 500}});
  auto const id = save("Culto");
  sim->set_parameters({{fader, 1150}, {mute, 0}, {band_gain, 535}});

  Json const choices = {{"areas", {"inputs"}}, {"inputs", {3}}, {"safes", {"faders", "mutes"}}};
  auto const preview = call("POST", "/api/shows/" + id + "/previa", choices);
  ASSERT_EQ(preview.status, 200u) << preview.body;
  // A change reads from the console's present value to the show's, so the saved 0,0 stands on the
  // right.
  EXPECT_EQ(preview.json()["preview"]["groups"], parse_json(R"([{"title": "Canal 3 Chimbal", "area": "inputs",
      "changes": ["EQ banda 3 ganho 3,5 → 0,0 dB"]}])"));

  auto const outcome = restore(id, choices);
  EXPECT_EQ(outcome.at("written"), 1);
  EXPECT_EQ(outcome.at("verified"), 1);
  EXPECT_EQ(sim->parameter(band_gain), 500);
  EXPECT_EQ(sim->parameter(fader), 1150);
  EXPECT_EQ(sim->parameter(mute), 0);
}

TEST_F(ShowApiTest, lists_renames_exports_compares_and_deletes_shows) {
  start("vantrel16");
  auto const first = save("Ensaio");
  sim->set_parameter(input_word(1, InputOffset::FADER), 1000);
  auto const second = save("Culto");

  auto list = call("GET", "/api/shows").json()["shows"];
  ASSERT_EQ(list.size(), 2u);
  // The newest show comes first.
  EXPECT_EQ(list[0]["id"], second);
  EXPECT_EQ(list[0]["model_label"], "Vantrel 16");

  auto const compared = call("POST", "/api/shows/comparar", {{"from", first}, {"to", second}}).json()["comparison"];
  EXPECT_EQ(compared["total"], 1);
  ASSERT_EQ(compared["groups"].size(), 1u);
  EXPECT_EQ(compared["groups"][0]["title"], "Canal 1 Bumbo");
  // A starts-with test: rfind from position 0 can match only at the beginning. The fader's first
  // value comes from the simulator, so the numbers are left open.
  EXPECT_EQ(compared["groups"][0]["changes"][0].get<std::string>().rfind("fader ", 0), 0u);

  // Renaming keeps the id, so the calls below still find the show under it. The new name must
  // reach both the download's file name, with hyphens for spaces, and the document inside.
  EXPECT_EQ(call("PUT", "/api/shows/" + second, {{"name", "Culto de Domingo"}}).json()["show"]["name"], "Culto de Domingo");
  auto const file = call("GET", "/api/shows/" + second + "/arquivo");
  EXPECT_EQ(file.header(boost::beast::http::field::content_disposition),
            "attachment; filename=\"Culto-de-Domingo.qelvo-show.json\"");
  EXPECT_EQ(parse_show(parse_json(file.body)).name, "Culto de Domingo");

  EXPECT_EQ(call("DELETE", "/api/shows/" + first).status, 200u);
  EXPECT_EQ(call("GET", "/api/shows/" + first + "/arquivo").body, error("Show não encontrado"));
  // None of these is an id the store makes: the last has the right length but upper case letters.
  // They must look like unknown shows, not like paths.
  for (std::string id : {"config.json", "..", "0123456789AB"}) {
    EXPECT_EQ(call("GET", "/api/shows/" + id + "/arquivo").status, 404u) << id;
  }
  EXPECT_EQ(call("GET", "/api/shows").json()["shows"].size(), 1u);
}

TEST_F(ShowApiTest, refuses_bad_files_other_models_and_changes_without_the_pin) {
  start("vantrel16", PIN);
  auto const refused = error("PIN de acesso inválido");
  // Present but empty, so call() does not fall back to the right PIN.
  auto const nobody = std::optional<std::string>("");
  // The PIN is checked first: the import below is not a whole show and the id 0123456789ab was
  // never saved, yet the answer is about the PIN.
  EXPECT_EQ(call("POST", "/api/shows", {{"name", "x"}}, nobody).body, refused);
  EXPECT_EQ(call("POST", "/api/shows/importar", {{"format", "qelvo-mixer-show"}}, nobody).body, refused);
  EXPECT_EQ(call("PUT", "/api/shows/0123456789ab", {{"name", "x"}}, nobody).body, refused);
  EXPECT_EQ(call("DELETE", "/api/shows/0123456789ab", nullptr, nobody).body, refused);
  EXPECT_EQ(call("POST", "/api/shows/0123456789ab/restaurar", nullptr, nobody).status, 401u);

  // Goes through send() because call() would turn the text into a valid JSON string. The PIN is
  // right, so the refusal concerns the body.
  auto const bad = run(send(service->port(), "POST", "/api/shows/importar", "not json", PIN));
  EXPECT_EQ(bad.status, 400u);
  EXPECT_EQ(bad.body, error("Arquivo de show incompatível com o Qelvo Mixer"));

  auto const& vantrel32 = *model_for_key("vantrel32");
  // A show of another model can be imported while a Vantrel 16 is connected; the mismatch is
  // refused when the show is previewed or restored.
  auto const other = show_document(show_from_console("Turnê", vantrel32, {}, {}, "2026-01-01T00:00:00.000Z", "0.1.0"));
  auto const imported = call("POST", "/api/shows/importar", other);
  ASSERT_EQ(imported.status, 200u) << imported.body;
  EXPECT_EQ(imported.json()["show"]["model_label"], "Vantrel 32");
  std::string const id = imported.json()["show"]["id"];
  auto const wrong_model = error("Este show é de uma Vantrel 32 e a mesa conectada é uma Vantrel 16: não é possível usá-lo nela");
  EXPECT_EQ(call("POST", "/api/shows/" + id + "/restaurar").body, wrong_model);
  EXPECT_EQ(call("POST", "/api/shows/" + id + "/previa").body, wrong_model);
  // Still the Vantrel 32 show, yet the unknown safe is what gets reported: the choices are checked
  // before the model.
  EXPECT_EQ(call("POST", "/api/shows/" + id + "/previa", {{"safes", {"pan"}}}).body, error("Proteção desconhecida: \"pan\""));
}

TEST_F(ShowApiTest, a_console_fault_midway_stops_the_restore_and_running_it_again_finishes_it) {
  start("vantrel16");
  auto const id = save("Culto");
  auto const show = saved(id);
  scramble(*sim, show);
  // The console falls silent once the first write frames arrive, whatever the restore does then.
  sim->set_answer_delay(5ms);
  // Drops the frames logged so far, so the watcher reacts to the restore's own writes.
  sim->clear_traffic();
  std::atomic<bool> stop{false};
  // Needs its own thread, because restore() keeps this one busy until the restore has ended.
  std::thread watcher([&] {
    while (!stop) {
      for (auto const& entry : sim->traffic()) {
        // The command is the third byte of a frame; the size check skips frames too short to have
        // one.
        if (entry.bytes.size() > 2 && entry.bytes[2] == console::command::WRITE) {
          // Closing the links alone would let the service connect again at once; refusing new ones
          // makes the fault last.
          sim->close_connections();
          sim->refuse_connections(true);
          return;
        }
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  auto const failed = restore(id);
  // Frees the watcher if no write frame ever came; without it the join would hang.
  stop = true;
  watcher.join();
  EXPECT_EQ(failed.at("phase"), "falhou");
  EXPECT_EQ(failed.at("error"),
            "A mesa parou de responder durante a restauração. Verifique a conexão e restaure de novo: "
            "só o que ainda estiver diferente será enviado");

  sim->refuse_connections(false);
  sim->set_answer_delay(0ms);
  auto const again = restore(id);
  EXPECT_EQ(again.at("error"), nullptr);
  EXPECT_EQ(again.at("failed"), Json::array());
  auto const read = full_read();
  for (auto const& [number, value] : show.parameters) ASSERT_EQ(read.values.at(number), value) << number;
}

TEST_F(ShowApiTest, reports_the_words_the_console_did_not_take_and_refuses_a_second_restore_meanwhile) {
  start("vantrel16");
  auto const fader = input_word(2, InputOffset::FADER);
  auto const id = save("Culto");
  sim->set_parameter(fader, 0);
  // The saved fader now differs from the console's 0, and the simulator drops the one write that
  // would bring it back. The slow answers keep this restore running while the second request
  // arrives.
  sim->ignore_next_write(fader);
  sim->set_answer_delay(20ms);
  ASSERT_EQ(call("POST", "/api/shows/" + id + "/restaurar").status, 200u);
  EXPECT_EQ(call("POST", "/api/shows/" + id + "/restaurar").body,
            error("Uma restauração já está em andamento; aguarde o fim dela"));
  auto const outcome = finished_restore();
  // "written" counts what was sent and "verified" what read back right, so a dropped write shows
  // as 1 and 0.
  EXPECT_EQ(outcome.at("written"), 1);
  EXPECT_EQ(outcome.at("verified"), 0);
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(outcome.at("failed"), (Json::array({{{"parameter", fader}, {"expected", saved(id).parameters.at(fader)},
                                                 {"received", 0}}})));
}

}  // namespace
}  // namespace qelvo::service
