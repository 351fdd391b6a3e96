#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keytrig/model/PresetImage.h"

namespace keytrig::engine {

class Engine;

// The stored fields outside the keys: the pattern settings and the trigger notes.
struct StoredGlobals {
    int32_t patternMode;
    int32_t startStep;
    int32_t endStep;
    int32_t sendFlags[model::kSoundParamCount];
    int32_t triggerNote[model::kPartCount];

    friend bool operator==(const StoredGlobals&, const StoredGlobals&) = default;
};

// One undo step: what one change did to the stored fields, before and after, the fields
// outside the keys only when they changed and only the keys that changed.
struct ModelChange {
    struct Key {
        int key;
        model::PresetKey before;
        model::PresetKey after;
    };
    // The document's file name (as the window program keeps it) before and after a change
    // that gave it another.
    struct Document {
        std::u16string before;
        std::u16string after;
    };

    std::string name;
    uint64_t serial = 0;                                  // names the state after the change
    std::optional<std::array<StoredGlobals, 2>> globals;  // before, after
    std::vector<Key> keys;
    std::optional<Document> document;

    // What the step keeps in memory.
    std::size_t Bytes() const;
};

// The undo and redo stacks of an engine's stored fields (what a preset file holds, never
// the play state). A change is recorded by Begin before it and Commit after it. Undo and
// Redo land as the change did: one key's fields between two passes, more under a hold;
// a playing key's current step is then brought into the step range as a preset load does,
// and keys whose tempo changed go on from their current step.
class EditHistory {
  public:
    static constexpr std::size_t kMaxSteps = 100;
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

    explicit EditHistory(Engine& engine);
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // Takes the stored fields as they are before a change. A Begin while one is begun
    // starts it again.
    void Begin();
    bool Begun() const { return begun_; }
    // Ends the change begun: an undo step called `name` for what differs from Begin's
    // fields, or for a document name that changed; none when nothing did. Clears the redo
    // stack when it adds a step. Returns whether it added one.
    bool Commit(std::string name, std::optional<ModelChange::Document> document = {});
    // Ends the change begun without a step.
    void Cancel() { begun_ = false; }

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // The name of the step Undo (Redo) would take back (do again); empty for none.
    std::string UndoName() const;
    std::string RedoName() const;

    // Puts back the fields before the last step (Redo: after the last undone one);
    // `whileHeld` runs after the write, with the engine still held when the step changed
    // more than one key (the menu check marks), else after the write. Returns the step,
    // valid until the history next changes, or nullptr when there is none.
    const ModelChange* Undo(const std::function<void()>& whileHeld = {});
    const ModelChange* Redo(const std::function<void()>& whileHeld = {});

    std::size_t Steps() const { return undo_.size() + redo_.size(); }
    std::size_t Bytes() const { return bytes_; }
    // Forgets every step: the history starts from the fields as they are.
    void Clear();

    // The fields as they are now are the ones saved (a save, New, Open).
    void MarkSaved() { savedSerial_ = StateSerial(); }
    // Whether the fields differ from the ones saved last: a step since, or one undone
    // (undoing back to the saved fields makes them the saved ones again).
    bool ChangedSinceSaved() const { return StateSerial() != savedSerial_; }

  private:
    template <typename From, typename To>
    const ModelChange* Move(From& from, To& to, bool after, const std::function<void()>& whileHeld);
    void Apply(const ModelChange& change, bool after, const std::function<void()>& whileHeld);
    void Trim();
    // The state the fields are in: the last step's, or the state below the oldest step.
    uint64_t StateSerial() const { return undo_.empty() ? baseSerial_ : undo_.back().serial; }

    Engine& engine_;
    std::unique_ptr<model::PresetImage> before_;
    std::unique_ptr<model::PresetImage> now_;
    bool begun_ = false;
    std::deque<ModelChange> undo_;   // oldest first
    std::vector<ModelChange> redo_;  // the next to redo last
    std::size_t bytes_ = 0;
    uint64_t nextSerial_ = 1;
    uint64_t baseSerial_ = 0;
    uint64_t savedSerial_ = 0;
};

}  // namespace keytrig::engine
