// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string>

#include <kobmp/kobmp.hpp>
#include "tools/kohost/base/interruption.h"
#include "tools/kohost/base/terminal_text.h"
#include "tools/kohost/base/text.h"
#include "tools/kohost/commands/command.h"
#include "tools/kohost/session/session.h"
#include "tools/kohost/session/settings_store.h"

namespace kohost {
namespace {

// A handle on a settings path for the length of one command.
class Handle {
public:
    // A call result of 0 means failure and leaves `value_` at 0. The constructor reports nothing
    // itself, so whoever makes a `Handle` must test `value()` before using it.
    Handle(const Session& session, const std::wstring& path) : session_(session) {
        koHandleCreate<wchar_t> create{nullptr, path.c_str(), 0};
        if (session_.call(koNoHandle, kofn::handleCreateWide, &create) != 0) value_ = create.handle;
    }
    // Deletes only a handle that was really created. The result is ignored, as a destructor has no
    // way to report it.
    ~Handle() {
        if (value_ == 0) return;
        koHandleDelete remove{value_};
        session_.call(koNoHandle, kofn::handleDelete, &remove);
    }
    std::uintptr_t value() const { return value_; }

private:
    // Held by reference and used again in the destructor, so the session must outlive the handle.
    // `run` declares the session first, which makes it the last to be destroyed.
    const Session& session_;
    std::uintptr_t value_ = 0;
};

// An exact comparison, so a name in another letter case does not count as known.
bool isSettingName(const std::string& name) {
    for (const wchar_t* known : settingNames) {
        if (widen(name) == known) return true;
    }
    return false;
}

// Asks the module for each name in `settingNames` through the handle, so what is printed is what
// the handle holds. The first setting that cannot be read ends the command with a failure, after
// the heading and any earlier settings have been printed.
int show(const Session& session, const Handle& handle, const std::string& path) {
    std::printf("settings under \"%s\":\n", terminalText(path).c_str());
    for (const wchar_t* name : settingNames) {
        // The record takes the length in characters, not bytes, so the 32 here and the 32 below
        // must change together.
        wchar_t text[32];
        koGetPropertyRecord<wchar_t> get{name, text, 32};
        if (session.call(handle.value(), kofn::getPropertyWide, &get) == 0) {
            return fail("cannot read " + narrow(name) + ": " + session.failure());
        }
        std::printf("  %-16s %s\n", narrow(name).c_str(), narrow(text).c_str());
    }
    // Values are printed even for a path with nothing stored, so this line tells defaults from
    // stored values that happen to be equal.
    if (!settingsStoredUnder(session, widen(path))) {
        std::printf("(nothing is stored under \"%s\": these are the defaults)\n",
                    terminalText(path).c_str());
    }
    return exitOk;
}

// Saves what the handle holds at this moment under `prefix`, so a change has to be set on the
// handle first. A failure has already been reported when the status comes back, and callers just
// pass it on.
int save(const Session& session, const Handle& handle, const std::string& prefix) {
    // Kept in a variable because `request` holds a pointer into it during the call.
    const std::wstring widePrefix = widen(prefix);
    koSaveSettingsRecord<wchar_t> request{widePrefix.c_str(), 0};
    if (session.call(handle.value(), kofn::saveSettingsWide, &request) == 0) {
        return fail("cannot save the settings under \"" + prefix + "\": " + session.failure());
    }
    return exitOk;
}

constexpr Option settingsOptions[] = {
    {"path", 0, "PATH", "the settings path of the handle (default: \"default\")"},
    {"prefix", 0, "PREFIX", "where 'set' saves the settings (default: PATH)"},
};

constexpr char about[] =
    "usage: kohost settings [show] [--path PATH]\n"
    "       kohost settings set NAME VALUE [--path PATH] [--prefix PREFIX]\n"
    "       kohost settings save PREFIX [--path PATH]\n"
    "\n"
    "A handle on PATH (default: \"default\") loads its settings from the store under\n"
    "PATH. 'show' prints them; 'set' changes one and saves both under PREFIX (by\n"
    "default PATH); 'save' copies them to PREFIX. The settings are " KO_SETTING_FORCE24BPP
    " and\n" KO_SETTING_ENABLE_RLE ", each 0 or 1. The store is the --store file of kohost.\n";

constexpr char examples[] =
    "examples:\n"
    "  kohost settings\n"
    "  kohost settings set " KO_SETTING_ENABLE_RLE
    " 1\n"
    "  kohost settings save archive --path default\n";

// The words are checked in full before the session opens: first the action, then the number of
// words, then the value for `set`. After that the handle is made once, and each action works
// through it.
int run(const GlobalOptions& options, const Arguments& arguments) {
    const auto& positional = arguments.positional();
    const std::string action = positional.empty() ? "show" : positional[0];
    const std::string path = arguments.value("path").value_or("default");
    // The counts include the action itself: `set NAME VALUE` is 3 words, `save PREFIX` is 2 and
    // `show` is 1. An unknown action also gets 1, but it is refused before the count is looked at.
    const std::size_t wanted = action == "set" ? 3 : action == "save" ? 2 : 1;
    if (action != "show" && action != "set" && action != "save") {
        return usageError("settings", "unknown action '" + action + "'; use show, set or save");
    }
    // A bare `kohost settings` has 0 words where `show` wants 1, hence the exception.
    if (positional.size() != wanted && !(action == "show" && positional.empty())) {
        return usageError("settings", "wrong number of arguments for '" + action + "'");
    }

    // Indexing is in range because the count check has passed for `set`. A name that is not in
    // `settingNames` is let through here, and the module's answer to the property call below
    // decides about it.
    if (action == "set" && isSettingName(positional[1]) && positional[2] != "0" &&
        positional[2] != "1") {
        // The module reads any text as a number, so "0x1" or "abc" would be stored as 0.
        return usageError("settings", positional[1] + " takes 0 or 1, not '" + positional[2] + "'");
    }

    std::string error;
    auto session = Session::open(options.module, options.store, &error);
    if (!session) return fail(error);
    // Ctrl-C or SIGTERM during a save removes its temporary and its lock file.
    endOnInterrupt();
    // Has to come before the handle is made, because a handle loads its settings from the store
    // when it is created.
    adoptEarlierSettings(*session, path);
    const Handle handle(*session, widen(path));
    if (handle.value() == 0) return fail("cannot open a handle: " + session->failure());

    if (action == "show") return show(*session, handle, path);
    if (action == "save") {
        if (const int status = save(*session, handle, positional[1]); status != exitOk)
            return status;
        if (!options.quiet)
            std::printf("saved the settings of \"%s\" under \"%s\"\n", terminalText(path).c_str(),
                        terminalText(positional[1]).c_str());
        return exitOk;
    }
    // Both wide strings are named variables because `set` holds pointers into them until the call
    // returns.
    const std::wstring name = widen(positional[1]);
    const std::wstring value = widen(positional[2]);
    koSetPropertyRecord<wchar_t> set{name.c_str(), value.c_str()};
    // This changes the handle only; the store is written by `save` below.
    if (session->call(handle.value(), kofn::setPropertyWide, &set) == 0) {
        return fail("cannot set " + positional[1] + ": " + session->failure() +
                    ". The settings are " KO_SETTING_FORCE24BPP " and " KO_SETTING_ENABLE_RLE
                    ", each 0 or 1.");
    }
    // Without `--prefix` the change goes back to where the handle was loaded from: `--path a`
    // loads from a and saves under a, while `--path a --prefix b` saves under b.
    const std::string prefix = arguments.value("prefix").value_or(path);
    if (const int status = save(*session, handle, prefix); status != exitOk) return status;
    // The reply gives what the store now holds, not what was typed.
    const auto stored = session->host().property(widen(prefix) + L"/" + name);
    if (!options.quiet) {
        std::printf("%s = %s, saved under \"%s\"\n", terminalText(positional[1]).c_str(),
                    stored ? terminalText(narrow(*stored)).c_str() : "(nothing)",
                    terminalText(prefix).c_str());
    }
    return exitOk;
}

}  // namespace

const Command settingsCommand{
    .name = "settings",
    .summary = "show, set and save the settings of a handle",
    .about = about,
    .options = settingsOptions,
    .examples = examples,
    .run = run,
};

}  // namespace kohost
