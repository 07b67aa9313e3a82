// Commands: creation, handlers before and after the simulator's own, and their phases.
#include "host/host.h"
#include "host/state.h"

namespace host {
namespace {

CommandRecord* command_of(XPLMCommandRef ref, const char* api) {
  if (!ref) {
    mistake(std::string(api) + " with a null command");
    return nullptr;
  }
  if (!state().command_handles.count(ref)) {
    mistake(std::string(api) + " with a command that was never handed out");
    return nullptr;
  }
  return static_cast<CommandRecord*>(ref);
}

CommandRecord* find_command(const std::string& name) {
  auto it = state().command_names.find(name);
  return it == state().command_names.end() ? nullptr : it->second;
}

// Handlers registered to run before the simulator's own handling go first; a handler
// that returns 0 stops the command there.
void dispatch(CommandRecord& command, XPLMCommandPhase phase) {
  // The copy is iterated because a callback may register or unregister handlers on this command,
  // which would invalidate iterators into command.handlers. As a result, a handler removed during
  // this dispatch still runs in this round, and one added during it waits for the next phase.
  const std::vector<CommandHandler> handlers = command.handlers;  // handlers may unregister
  // Two passes over the same list: before-handlers first, then after-handlers, each pass in
  // registration order. Example: A (after) registered before B (before) runs as B then A.
  for (int before : {1, 0}) {
    for (const CommandHandler& h : handlers) {
      if ((h.before != 0) != (before != 0)) continue;
      // go_on starts at 1, so a callback that throws is reported and the command still goes on to
      // the next handler.
      int go_on = 1;
      {
        // The callback runs inside a CallingScope of the plugin that registered it, the owner
        // recorded at registration.
        CallingScope scope(h.owner);
        try {
          go_on = h.callback(&command, phase, h.refcon);
        } catch (...) {
          mistake("an exception escaped from a handler of \"" + command.name + "\"");
        }
      }
      // The return leaves both passes, so a before-handler that returns 0 also keeps every
      // after-handler from running.
      if (!go_on) return;
    }
  }
}

}  // namespace

// command_names and command_handles hold raw pointers into commands, so all three are cleared
// together; handles from before the reset then fail command_of.
void commands_reset() {
  State& s = state();
  s.commands.clear();
  s.command_names.clear();
  s.command_handles.clear();
}

// Only the plugin's handlers are dropped, each reported as a mistake; the commands themselves
// stay. The count returned is the number of handlers removed.
int commands_forget(int plugin_id) {
  int left = 0;
  for (auto& command : state().commands) {
    auto& handlers = command->handlers;
    for (auto it = handlers.begin(); it != handlers.end();) {
      if (it->owner == plugin_id) {
        mistake("command handler of \"" + command->name + "\" left registered by plugin " +
                std::to_string(plugin_id));
        it = handlers.erase(it);
        ++left;
      } else {
        ++it;
      }
    }
  }
  return left;
}

// Each frame, every command held by XPLMCommandBegin and not yet ended gets a Continue phase.
void commands_frame() {
  for (auto& command : state().commands)
    if (command->held) dispatch(*command, xplm_CommandContinue);
}

// Begin and End go out back to back without touching held, so a command already held keeps getting
// Continue afterwards. It always returns true; run_command is the one that reports a missing name.
bool command_run(CommandRecord& command) {
  dispatch(command, xplm_CommandBegin);
  dispatch(command, xplm_CommandEnd);
  return true;
}

int command_count() { return static_cast<int>(state().commands.size()); }

int command_handler_count() {
  int n = 0;
  for (auto& command : state().commands) n += static_cast<int>(command->handlers.size());
  return n;
}

bool run_command(const std::string& name) {
  CommandRecord* command = find_command(name);
  return command ? command_run(*command) : false;
}

bool command_exists(const std::string& name) { return find_command(name) != nullptr; }

}  // namespace host

using host::CommandRecord;

XPLM_API XPLMCommandRef XPLMFindCommand(const char* inName) {
  return host::guarded<XPLMCommandRef>("XPLMFindCommand", nullptr, [&]() -> XPLMCommandRef {
    if (!inName) {
      host::mistake("XPLMFindCommand with a null name");
      return nullptr;
    }
    return host::find_command(inName);
  });
}

// A name that already exists returns the existing handle, and that later call's description is
// ignored.
XPLM_API XPLMCommandRef XPLMCreateCommand(const char* inName, const char* inDescription) {
  return host::guarded<XPLMCommandRef>("XPLMCreateCommand", nullptr, [&]() -> XPLMCommandRef {
    if (!inName || !*inName) {
      host::mistake("XPLMCreateCommand with a null or empty name");
      return nullptr;
    }
    if (CommandRecord* existing = host::find_command(inName)) return existing;
    host::State& s = host::state();
    // Each record sits in its own unique_ptr, so growing commands never moves a record; its
    // address is the handle given to plugins.
    s.commands.push_back(std::make_unique<CommandRecord>());
    CommandRecord& command = *s.commands.back();
    command.name = inName;
    command.description = inDescription ? inDescription : "";
    s.command_names[command.name] = &command;
    s.command_handles.insert(&command);
    return &command;
  });
}

XPLM_API void XPLMCommandBegin(XPLMCommandRef inCommand) {
  host::guarded_void("XPLMCommandBegin", [&] {
    CommandRecord* command = host::command_of(inCommand, "XPLMCommandBegin");
    if (!command) return;
    if (command->held) {
      host::mistake("XPLMCommandBegin of \"" + command->name + "\" which is already held");
      return;
    }
    // held is set before dispatch, so a second Begin from inside a handler is reported as a
    // mistake.
    command->held = true;
    host::dispatch(*command, xplm_CommandBegin);
  });
}

XPLM_API void XPLMCommandEnd(XPLMCommandRef inCommand) {
  host::guarded_void("XPLMCommandEnd", [&] {
    CommandRecord* command = host::command_of(inCommand, "XPLMCommandEnd");
    if (!command) return;
    if (!command->held) {
      host::mistake("XPLMCommandEnd of \"" + command->name + "\" which was not begun");
      return;
    }
    command->held = false;
    host::dispatch(*command, xplm_CommandEnd);
  });
}

XPLM_API void XPLMCommandOnce(XPLMCommandRef inCommand) {
  host::guarded_void("XPLMCommandOnce", [&] {
    if (CommandRecord* command = host::command_of(inCommand, "XPLMCommandOnce")) host::command_run(*command);
  });
}

XPLM_API void XPLMRegisterCommandHandler(XPLMCommandRef inComand, XPLMCommandCallback_f inHandler, int inBefore,
                                         void* inRefcon) {
  host::guarded_void("XPLMRegisterCommandHandler", [&] {
    CommandRecord* command = host::command_of(inComand, "XPLMRegisterCommandHandler");
    if (!command) return;
    if (!inHandler) {
      host::mistake("XPLMRegisterCommandHandler of \"" + command->name + "\" with a null handler");
      return;
    }
    // before is stored as 0 or 1, and the owner is the plugin calling now; commands_forget matches
    // on that owner.
    command->handlers.push_back({inHandler, inBefore != 0 ? 1 : 0, inRefcon, host::state().calling});
  });
}

XPLM_API void XPLMUnregisterCommandHandler(XPLMCommandRef inComand, XPLMCommandCallback_f inHandler,
                                           int inBefore, void* inRefcon) {
  host::guarded_void("XPLMUnregisterCommandHandler", [&] {
    CommandRecord* command = host::command_of(inComand, "XPLMUnregisterCommandHandler");
    if (!command) return;
    auto& handlers = command->handlers;
    // Any nonzero inBefore is normalised to 1 to match the stored flag. Only the first match is
    // erased, so a handler registered twice needs two unregisters.
    const int before = inBefore != 0 ? 1 : 0;
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
      if (it->callback == inHandler && it->before == before && it->refcon == inRefcon) {
        handlers.erase(it);
        return;
      }
    }
    host::mistake("XPLMUnregisterCommandHandler of \"" + command->name + "\" for a handler never registered");
  });
}
