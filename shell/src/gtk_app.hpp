/*
 * Declares the WebKitGTK shell application and the builder Parts it is made from. GtkShellApp owns
 * the window, web view, state store and task runtime; its static GTK and WebKit callbacks get the
 * app as user data and work on its members on the main thread, while work from other threads is
 * posted through queue_.
 */
#pragma once
// The WebKitGTK implementation of the shell (internal).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "shell/main_queue.hpp"
#include "shell/page_services.hpp"
#include "shell/shell.hpp"
#include "shell/task_runtime.hpp"

namespace kelvora::shell {

// Filled by the builder's setters and moved whole into the app by build().
struct ShellBuilder::Parts {
  bool dialog_service = false;
  SetupHook setup_hook;
  CommandHandler command_handler;
};

class GtkShellApp final : public ShellApp {
 public:
  GtkShellApp(ShellBuilder::Parts parts, config::AppConfig config, bool automation);
  ~GtkShellApp() override;
  int run() override;

  // Main thread.
  void emit_to_page(const std::string& event, const std::string& payload_json);
  // Callable from any thread, since it only posts to the queue.
  void post_to_main(std::function<void()> work) { queue_->post(std::move(work)); }

 private:
  static gboolean on_startup(gpointer self);
  void open_window();
  void create_context();

  // Command channel.
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  void handle_call(std::string cmd, Json args, Responder responder);
  void handle_shell_service(std::string_view call, const Json& args, Responder responder);
  void open_file_dialog(const Json& args, Responder responder);

  // Custom scheme, navigation lock, window services, drops.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                               guint time, gpointer self);
  static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                    GtkSelectionData* data, guint info, guint time, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  ShellBuilder::Parts parts_;
  config::AppConfig config_;
  bool automation_ = false;
  StateStore state_;
  TaskRuntime runtime_;
  // Shared with the app handle and every reply sink, all of which post answers and events through
  // it.
  std::shared_ptr<MainQueue> queue_;
  std::shared_ptr<AppHandle> handle_;
  // Transparent comparator, so route_call can look up string_view names without building strings.
  std::set<std::string, std::less<>> services_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Owned reference, released in the destructor.
  GdkPixbuf* icon_ = nullptr;
  int exit_status_ = 0;

  // The latest single button press on the view; window.start_dragging uses it once and then clears
  // valid.
  struct Press {
    bool valid = false;
    guint button = 0;
    gint x_root = 0;
    gint y_root = 0;
    guint32 time = 0;
  } last_press_;
  bool drop_pending_ = false;
};

// Texts handed to GLib and WebKit must be UTF-8.
std::string valid_utf8(const std::string& text);
std::string json_text(const Json& value);

// Local paths of the file URIs in a dropped uri-list; other URIs are skipped.
std::vector<std::string> local_paths_of_uris(char** uris);

}  // namespace kelvora::shell
