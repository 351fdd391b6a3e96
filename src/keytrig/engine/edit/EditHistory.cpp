/*
 * Keeps an edit as the difference between two captures of the stored fields, and undoes or redoes
 * it by writing one side of that difference back. Begin fills one image; Commit fills the other,
 * compares the two and pushes a step only when something differs. Undo and Redo both go through
 * Move, which shifts the step to the other stack before Apply writes it to the model. Serial
 * numbers name the states between steps, so telling whether the fields match the saved ones is a
 * comparison of two numbers. The running byte total covers both stacks and has to follow each step
 * added or dropped.
 */
#include "keytrig/engine/edit/EditHistory.h"

#include <cstring>

#include "keytrig/engine/Engine.h"

namespace keytrig::engine {

using namespace model;

namespace {
StoredGlobals GlobalsOf(const PresetImage& image) {
    StoredGlobals globals;
    globals.patternMode = image.patternMode;
    globals.startStep = image.startStep;
    globals.endStep = image.endStep;
    std::memcpy(globals.sendFlags, image.sendFlags, sizeof globals.sendFlags);
    std::memcpy(globals.triggerNote, image.triggerNote, sizeof globals.triggerNote);
    return globals;
}

void PutGlobals(const StoredGlobals& globals, Model& model) {
    PatternSettings& settings = model.patternSettings;
    settings.patternMode = globals.patternMode;
    settings.startStep = globals.startStep;
    settings.endStep = globals.endStep;
    for (int p = 0; p < kSoundParamCount; ++p) {
        settings.sendFlags[p] = globals.sendFlags[p];
    }
    for (int row = 0; row < kPartCount; ++row) {
        model.partTable[row].triggerNote = globals.triggerNote[row];
    }
}

void PutKey(const PresetKey& stored, KeySetting& key) {
    key.part = stored.part;
    key.bpm = stored.bpm;
    key.msPerStep = stored.msPerStep;
    std::memcpy(key.steps, stored.steps, sizeof key.steps);
}
}  // namespace

// Counts capacity rather than size, since that is what the strings and the vector hold on to. The
// file names are UTF-16, hence the factor of two.
std::size_t ModelChange::Bytes() const {
    std::size_t bytes = sizeof(ModelChange) + name.capacity() + keys.capacity() * sizeof(Key);
    if (document.has_value()) {
        bytes += 2 * (document->before.capacity() + document->after.capacity());
    }
    return bytes;
}

EditHistory::EditHistory(Engine& engine)
    : engine_(engine),
      before_(std::make_unique<PresetImage>()),
      now_(std::make_unique<PresetImage>()) {}

EditHistory::~EditHistory() = default;

// The stored fields are written only on this thread, so they are read here without a hold.
void EditHistory::Begin() {
    CapturePreset(engine_.model, *before_);
    begun_ = true;
}

bool EditHistory::Commit(std::string name, std::optional<ModelChange::Document> document) {
    // Without a Begin the first image is stale or blank, so there is nothing to compare against.
    if (!begun_) {
        return false;
    }
    begun_ = false;
    CapturePreset(engine_.model, *now_);
    ModelChange change;
    change.name = std::move(name);
    const StoredGlobals globalsBefore = GlobalsOf(*before_);
    const StoredGlobals globalsAfter = GlobalsOf(*now_);
    if (!(globalsBefore == globalsAfter)) {
        change.globals = std::array<StoredGlobals, 2>{globalsBefore, globalsAfter};
    }
    for (int k = 0; k < kKeyCount; ++k) {
        // Keys are compared as whole stored records, so one altered step value puts the key's full
        // before and after into the change.
        if (!(before_->keys[k] == now_->keys[k])) {
            change.keys.push_back({k, before_->keys[k], now_->keys[k]});
        }
    }
    // Growth by push_back can leave spare room, which Bytes would count against the memory bound.
    change.keys.shrink_to_fit();
    if (document.has_value() && document->before != document->after) {
        change.document = std::move(document);
    }
    // Returning here, ahead of the code that clears the redo stack, lets an edit that changed
    // nothing leave the undone steps available.
    if (!change.globals.has_value() && change.keys.empty() && !change.document.has_value()) {
        return false;
    }
    for (const ModelChange& dropped : redo_) {
        bytes_ -= dropped.Bytes();
    }
    redo_.clear();
    // Serials are not reused, so stack depth cannot be mistaken for state. Save at serial 5, undo
    // to 4 and commit something else: the new step gets 6, and the fields still count as changed
    // although the stack is as deep as at the save.
    change.serial = nextSerial_++;
    bytes_ += change.Bytes();
    undo_.push_back(std::move(change));
    Trim();
    return true;
}

std::string EditHistory::UndoName() const {
    return undo_.empty() ? std::string() : undo_.back().name;
}

std::string EditHistory::RedoName() const {
    return redo_.empty() ? std::string() : redo_.back().name;
}

// The last step of `from` goes onto `to` and is written as it was before it (after it).
template <typename From, typename To>
const ModelChange* EditHistory::Move(From& from, To& to, bool after,
                                     const std::function<void()>& whileHeld) {
    if (from.empty()) {
        return nullptr;
    }
    // A capture taken before this write no longer describes the state a later Commit would start
    // from, so a begun change is abandoned.
    begun_ = false;
    // The step moves first, so that Apply and the returned pointer refer to its new place. The
    // byte total stays as it is, because it covers both stacks.
    to.push_back(std::move(from.back()));
    from.pop_back();
    Apply(to.back(), after, whileHeld);
    return &to.back();
}

const ModelChange* EditHistory::Undo(const std::function<void()>& whileHeld) {
    return Move(undo_, redo_, false, whileHeld);
}

const ModelChange* EditHistory::Redo(const std::function<void()>& whileHeld) {
    return Move(redo_, undo_, true, whileHeld);
}

void EditHistory::Clear() {
    const bool changed = ChangedSinceSaved();
    undo_.clear();
    redo_.clear();
    bytes_ = 0;
    begun_ = false;
    // The emptied history gets a serial of its own. If the fields matched the saved ones, the
    // saved serial moves along with it; if not, the fresh number cannot equal the old saved one,
    // and the change stays reported.
    baseSerial_ = nextSerial_++;
    if (!changed) {
        savedSerial_ = baseSerial_;
    }
}

void EditHistory::Apply(const ModelChange& change, bool after,
                        const std::function<void()>& whileHeld) {
    Model& model = engine_.model;
    const auto write = [&] {
        // Taken before the write, because the last call below needs the old step lengths to
        // compare with the new ones.
        const StepLengths lengths = StepLengthsOf(model);
        if (change.globals.has_value()) {
            PutGlobals((*change.globals)[after ? 1 : 0], model);
        }
        for (const ModelChange::Key& key : change.keys) {
            PutKey(after ? key.after : key.before, model.keySettings[key.key]);
        }
        BringCurrentStepsIntoRange(model);
        KeepCurrentStepsAtNewLengths(model, lengths);
    };
    // Only the number of keys decides: a step with just globals, or globals and one key, takes the
    // shorter path below.
    if (change.keys.size() > 1) {
        engine_.EditWithEngineCleared(write, whileHeld);
        return;
    }
    engine_.EditBetweenPasses(write);
    if (whileHeld) {
        whileHeld();
    }
}

// The oldest steps go first, until both bounds hold; the newest step always stays.
void EditHistory::Trim() {
    while (undo_.size() > 1 && (Steps() > kMaxSteps || bytes_ > kMaxBytes)) {
        bytes_ -= undo_.front().Bytes();
        // Undoing all remaining steps now ends in the state after the dropped one, so its serial
        // becomes the base. With serials 1 to 101 stacked, step 1 goes and the base turns from 0
        // to 1; a save made at state 0 can then no longer be matched by undoing.
        baseSerial_ = undo_.front().serial;
        undo_.pop_front();
    }
}

}  // namespace keytrig::engine
