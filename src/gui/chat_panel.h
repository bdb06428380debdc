// The assistant's page of the main window: the transcript, the input line and
// Send. A question runs the chat loop on one worker thread; its progress events
// and the tools' view commands come back to the UI thread as UiMsg through
// postUi, and the main window turns them into transcript lines and view changes.
//
// Each question gets a number (App::question) that the messages of its chat
// events carry. A question ends with exactly one "done" or "error", and only
// the end of the question that runs ends it (endsRunningQuestion); should
// memory run out before the worker could queue that end, the worker queues an
// "error" instead (outOfMemoryEnd), or, when not even that fits, posts
// kMsgUiQueue with the question's number as lParam.
//
// The busy flag admits one question at a time. While it is set the worker owns
// the App's chat history and tool context and reads its settings; the UI thread
// holds a design loaded or settings saved meanwhile back (App::pendingToolsSchematic,
// App::pendingSettings) and hands them over in finishQuestion, once the run's last
// message ("done" or "error") has been taken from the queue.
#pragma once

#include "app.h"

#include <string>

namespace vq {

/// UI thread: Send. Nothing while a question runs or when the input line is empty; otherwise a
/// "You" line, then either the "Error" line for a missing provider (nothing is sent) or the
/// question starts on a new worker thread with the input disabled.
void sendChat(App& app);
/// The worker's body: one run of the chat loop on the App's settings, tools and history, for
/// question number `question`.
void chatWorker(App* app, std::string text, unsigned question);
/// Worker thread: turns a chat event of question `question` into a UiMsg ("text", "error",
/// "tool", "done") carrying that number; a tool result and unknown kinds post nothing. Touches
/// no window and no App member.
void onChatEvent(const ChatEvent& ev, unsigned question);
/// The "error" that ends question `question` when its worker ran out of memory.
UiMsg outOfMemoryEnd(unsigned question);
/// Any thread: posts a "view" UiMsg with the command's action, indices and sheet.
void onViewCommand(const ViewCommand& cmd);
/// Stores onViewCommand as the tool context's view callback.
void setupAiViewCallback(App& app);
/// UI thread: the text of the UiMsg that onChatEvent posts for a "tool_call" event.
std::string toolCallLine(const ChatEvent& ev);

/// UI thread: appends "<who>: <text>\r\n\r\n" to the transcript and scrolls to its end.
void appendTranscript(App& app, const char* who, const std::string& text);
/// UI thread: whether `msg` belongs to the question that runs. A "done" or "error" of any other
/// (one that has ended already) is dropped.
bool endsRunningQuestion(const App& app, const UiMsg& msg);
/// UI thread: the question has ended ("done" or "error" taken from the queue): clears busy,
/// hands over what was held back while it ran, and enables Send and the input line again.
void finishQuestion(App& app);

/// UI thread: the settings the next question will use; `app.settings` unless newer ones wait.
const Settings& latestSettings(const App& app);
/// UI thread: takes `s` as the settings, now when idle, else when the question has ended.
/// Returns false when they were held back.
bool applySettings(App& app, const Settings& s);

}  // namespace vq
