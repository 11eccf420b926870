// The page's command channel and the window services it may call.
#include "gtk_app.hpp"

#include <utility>

namespace kelvora::shell {
namespace {

// Answers one page call through the script message reply, always on the main
// thread, in the order answers were given.
class ScriptReplySink final : public ReplySink {
 public:
  // Takes its own references to the reply and the JavaScript context, so both stay valid until the
  // posted answer is delivered on the main thread.
  ScriptReplySink(std::shared_ptr<MainQueue> queue, WebKitScriptMessageReply* reply,
                  JSCContext* context)
      : queue_(std::move(queue)),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  // A sink dropped unanswered still rejects, so no page call is left without an answer.
  ~ScriptReplySink() override {
    if (reply_) send(false, "the command ended without an answer");
  }

  void resolve(std::string text) override { send(true, std::move(text)); }
  void reject(std::string text) override { send(false, std::move(text)); }

 private:
  // Takes the reply and context out first, so a second resolve or reject returns at once; the
  // answer is built on the main thread through the queue because a sink may be answered from any
  // thread. Both references are released after the answer is delivered.
  void send(bool ok, std::string text) {
    auto* reply = std::exchange(reply_, nullptr);
    auto* context = std::exchange(context_, nullptr);
    if (!reply) return;
    queue_->post([reply, context, ok, text = valid_utf8(text)] {
      if (ok) {
        // A success reaches the page as a JavaScript string holding the JSON text, not as a parsed
        // value.
        JSCValue* value = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, text.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  std::shared_ptr<MainQueue> queue_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

// ---- command channel

gboolean GtkShellApp::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                        WebKitScriptMessageReply* reply, gpointer data) {
  // Wrapping the reply at once means every early return below still answers the page; returning
  // TRUE tells WebKit the reply is handled here.
  auto* self = static_cast<GtkShellApp*>(data);
  Responder responder(
      std::make_shared<ScriptReplySink>(self->queue_, reply, jsc_value_get_context(value)));
  if (!jsc_value_is_string(value)) {
    responder.reject("a command call must be a JSON text");
    return TRUE;
  }
  gchar* text = jsc_value_to_string(value);
  // With exceptions off, bad JSON gives a discarded value instead of throwing.
  Json message = Json::parse(text, nullptr, false);
  g_free(text);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    responder.reject("a command call needs a command name");
    return TRUE;
  }
  // A call without args gets an empty object; args of any other JSON type pass on unchanged.
  Json args = message.contains("args") ? message["args"] : Json::object();
  self->handle_call(message["cmd"].get<std::string>(), std::move(args), std::move(responder));
  return TRUE;
}

void GtkShellApp::handle_call(std::string cmd, Json args, Responder responder) {
  // Permissions are checked against the first window's label, the only window opened.
  const std::string& window = config_.windows.front().label;
  switch (route_call(config_, window, cmd, services_)) {
    case Route::kNotFound:
      responder.reject(not_found_message(cmd));
      return;
    case Route::kRefused:
      responder.reject(not_allowed_message(cmd));
      return;
    case Route::kShellService:
      handle_shell_service(cmd, args, std::move(responder));
      return;
    case Route::kAppCommand:
      break;
  }
  CommandCall call{cmd, std::move(args), handle_, &state_, &runtime_, std::move(responder)};
  // No handler, or one returning false, gives the same not-found answer as an unknown name; a
  // responder already moved out of the call makes this reject do nothing.
  if (!parts_.command_handler || !parts_.command_handler(call)) {
    call.responder.reject(not_found_message(cmd));
  }
}

void GtkShellApp::handle_shell_service(std::string_view call, const Json& args,
                                       Responder responder) {
  if (call == "dialog.open") {
    open_file_dialog(args, std::move(responder));
  } else if (call == "window.start_dragging") {
    // A drag needs a press recorded by on_button_press, and each press serves one drag, since
    // valid is cleared after use.
    if (!last_press_.valid) {
      responder.reject("no pointer press to start dragging from");
      return;
    }
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), last_press_.x_root,
                               last_press_.y_root, last_press_.time);
    last_press_.valid = false;
    // Resolves with JSON null.
    responder.resolve(nullptr);
  } else if (call == "window.toggle_maximize") {
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
    responder.resolve(nullptr);
  } else if (call == "event.listen" || call == "event.unlisten") {
    // Listeners live in the page's own registry; the grant is all the shell keeps.
    responder.resolve(nullptr);
  } else {
    // A service name routed here without a branch gets the not-found message.
    responder.reject(not_found_message(call));
  }
}

// ---- window move

gboolean GtkShellApp::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  // Only plain presses are recorded, not the extra double- or triple-click events; root
  // coordinates are truncated to whole pixels.
  if (event->type == GDK_BUTTON_PRESS) {
    self->last_press_ = {true, event->button, static_cast<gint>(event->x_root),
                         static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;  // the page still gets its events
}

}  // namespace kelvora::shell
