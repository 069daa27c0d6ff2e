// A key script played in the window: before each pass of the firmware thread the player says
// which key, if any, that pass is to take, so the script runs at the pass period; once it
// is done the passes are the user's alone. Calendar steps are the headless runner's: the
// window keeps the real calendar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/common/options/command_line.h"

class ScriptPlayer {
   public:
    explicit ScriptPlayer(std::vector<ScriptStep> steps = {}) : steps_(std::move(steps)) {}
    // Before a pass: the key to push for it, or KEY_NONE (an idle pass, or the script done).
    KeyCode next_pass();
    bool done() const { return at_ >= steps_.size(); }

   private:
    void skip_empty();
    std::vector<ScriptStep> steps_;
    std::size_t at_ = 0;
    std::uint32_t idle_left_ = 0;  // passes still to run of the idle step at at_
    bool entered_ = false;         // idle_left_ holds the step at at_
};
