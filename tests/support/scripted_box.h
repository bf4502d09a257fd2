// The failure box of the tests: answers from a script, remembers what it was
// shown and offered.
//
//   ScriptedBox box;
//   box.answers = {Choice::kRetry};
//   box.on_ask = [&](const StoreError&) { fs.create_fault = nullptr; };  // the cause goes
//   Failures failures(&box);
//
// When the script has run out the box answers Quit, or, with
// `default_when_out` set, Default wherever the failure offers it (a run then
// goes on as far as it can).
#ifndef BIBCOUPLE_TESTS_SUPPORT_SCRIPTED_BOX_H_
#define BIBCOUPLE_TESTS_SUPPORT_SCRIPTED_BOX_H_

#include <deque>
#include <functional>
#include <vector>

#include "tablestore/failure.h"

namespace bib::testing {

class ScriptedBox : public FailureBox {
 public:
  explicit ScriptedBox(std::deque<Choice> script = {}) : answers(std::move(script)) {}

  Choice Ask(const StoreError& error, Choices allowed) override {
    shown.push_back(error);
    offered.push_back(allowed);
    if (on_ask) on_ask(error);
    if (answers.empty()) {
      return default_when_out && allowed.use_default ? Choice::kDefault : Choice::kQuit;
    }
    Choice c = answers.front();
    answers.pop_front();
    return c;
  }

  std::deque<Choice> answers;
  bool default_when_out = false;
  // Runs when the box is shown, before it is answered.
  std::function<void(const StoreError&)> on_ask;
  std::vector<StoreError> shown;
  std::vector<Choices> offered;  // beside `shown`
};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_SCRIPTED_BOX_H_
