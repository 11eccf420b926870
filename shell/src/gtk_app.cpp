/*
 * Builds and runs the WebKitGTK shell. The builder's setters collect the dialog flag, set-up hook
 * and command handler into Parts, and build() hands them to GtkShellApp once GTK has initialised.
 * run() schedules on_startup on the GTK main loop, which opens the window (web context, custom
 * scheme, user scripts and command channel first) and then runs the set-up hook. Other threads
 * reach the main thread through the MainQueue, whose wake callback adds an idle source that drains
 * it; ShellAppHandle posts through that queue, so events emitted on any thread reach the page
 * through emit_to_page on the main thread.
 */
#include "gtk_app.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

namespace kelvora::shell {
namespace {

// Name of the script message handler the page posts its calls to; the detailed signal name
// connected in create_context must end with the same name.
constexpr const char* kChannelName = "kelvora";
// Body of the function emit_to_page runs in the page; `event` and `payload` are filled from the
// dictionary passed there, and an event is dropped without error when the page has not installed
// its delivery function.
constexpr const char* kDeliverBody =
    "if (window.__KELVORA_DELIVER__) window.__KELVORA_DELIVER__(event, payload);";

// AppHandle for application code on any thread: emit copies the event name and takes the payload
// into a posted task, so the caller's buffers need not outlive the call, and the page receives
// events in posting order.
class ShellAppHandle final : public AppHandle {
 public:
  ShellAppHandle(std::shared_ptr<MainQueue> queue, GtkShellApp* app)
      : queue_(std::move(queue)), app_(app) {}
  void emit(std::string_view event, std::string payload_json) override {
    queue_->post([app = app_, event = std::string(event), payload = std::move(payload_json)] {
      app->emit_to_page(event, payload);
    });
  }

 private:
  std::shared_ptr<MainQueue> queue_;
  GtkShellApp* app_;
};

// Idle callback that the wake function adds with the queue as data; returning G_SOURCE_REMOVE runs
// it once per wake, so each later wake adds a fresh source.
gboolean drain_main_queue(gpointer data) {
  static_cast<MainQueue*>(data)->drain();
  return G_SOURCE_REMOVE;
}

// Test builds scan the process's own NUL-separated command line for an argument exactly equal to
// "--automation"; other builds always return false.
bool started_for_automation() {
#ifdef KELVORA_TEST_BUILD
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    // Compares the whole argument, so "--automation=1" or "--automationx" does not match.
    if (all.compare(start, end - start, "--automation") == 0) return true;
    // Skips the NUL: for "a\0b\0" the pieces are "a" (0..1) and "b" (2..3), then start becomes 4,
    // equal to the size, and the loop ends.
    start = end + 1;
  }
#endif
  return false;
}

}  // namespace

// Valid text is returned as it is; otherwise GLib's copy with invalid sequences replaced by the
// Unicode replacement character.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = fixed;
  g_free(fixed);
  return out;
}

// Same compact, replacing dump settings as Responder::resolve, so texts written here and answers
// agree.
std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// ---- builder

ShellBuilder::ShellBuilder() : parts_(std::make_unique<Parts>()) {}
ShellBuilder::~ShellBuilder() = default;
ShellBuilder::ShellBuilder(ShellBuilder&&) noexcept = default;
ShellBuilder& ShellBuilder::operator=(ShellBuilder&&) noexcept = default;

// Only sets a flag; the "dialog" service joins the app's service set in the GtkShellApp
// constructor.
ShellBuilder& ShellBuilder::register_dialog_service() {
  parts_->dialog_service = true;
  return *this;
}
ShellBuilder& ShellBuilder::set_setup_hook(SetupHook hook) {
  parts_->setup_hook = std::move(hook);
  return *this;
}
ShellBuilder& ShellBuilder::set_command_handler(CommandHandler handler) {
  parts_->command_handler = std::move(handler);
  return *this;
}

// Fails before touching GTK when no window is configured, because open_window always uses
// windows.front(). The program name is set before GTK initialises. The parts are moved into the
// app, so the builder no longer holds the hook or handler afterwards.
Expected<std::unique_ptr<ShellApp>, std::string> ShellBuilder::build(config::AppConfig config) {
  if (config.windows.empty()) return unexpected(std::string("the configuration has no window"));
  g_set_prgname("kelvora");
  if (!gtk_init_check(nullptr, nullptr)) {
    return unexpected(std::string("cannot initialise GTK: no display"));
  }
  std::unique_ptr<ShellApp> app = std::make_unique<GtkShellApp>(
      std::move(*parts_), std::move(config), started_for_automation());
  return app;
}

// ---- application

GtkShellApp::GtkShellApp(ShellBuilder::Parts parts, config::AppConfig config, bool automation)
    : parts_(std::move(parts)), config_(std::move(config)), automation_(automation) {
  // queue_ is set before anything can post to it and never changes.
  queue_ = std::make_shared<MainQueue>(
      [this] { g_idle_add_full(G_PRIORITY_DEFAULT, drain_main_queue, queue_.get(), nullptr); });
  // The handle posts to queue_, so it must be made after queue_ exists.
  handle_ = std::make_shared<ShellAppHandle>(queue_, this);
  // The shell services that exist, granted or not; route_call receives this set with each call.
  services_ = {"event", "window", "app", "path", "menu", "tray", "image", "webview", "resources"};
  // Without register_dialog_service the dialog service is absent from the set route_call sees.
  if (parts_.dialog_service) services_.insert("dialog");
}

// Releases the icon pixbuf made in open_window; this runs before the members, including config_,
// are destroyed.
GtkShellApp::~GtkShellApp() {
  if (icon_) g_object_unref(icon_);
}

// The window is opened from an idle callback, so it happens once gtk_main is running; the status
// is 0 unless on_startup recorded a set-up hook failure.
int GtkShellApp::run() {
  g_idle_add(on_startup, this);
  gtk_main();
  return exit_status_;
}

// Opens the window before running the hook, as SetupHook requires; on a hook error it prints the
// text, sets exit status 1 and quits the loop, so run() returns 1. Returning G_SOURCE_REMOVE makes
// it run once.
gboolean GtkShellApp::on_startup(gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  self->open_window();
  if (self->parts_.setup_hook) {
    auto done = self->parts_.setup_hook(self->state_);
    if (!done) {
      std::fprintf(stderr, "error while running the application: %s\n", done.error().c_str());
      std::fflush(stderr);
      self->exit_status_ = 1;
      gtk_main_quit();
    }
  }
  return G_SOURCE_REMOVE;
}

void GtkShellApp::create_context() {
  context_ = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context_, std::string(kScheme).c_str(), on_scheme_request,
                                         this, nullptr);
  auto* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kScheme).c_str());
  // Automation is enabled only for a test build started with --automation.
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  // Each configured global script runs in the top frame only, at document start, ahead of the
  // page's own scripts.
  for (const auto& source : config_.global_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    // The content manager holds its own reference, so the local one is dropped.
    webkit_user_script_unref(script);
  }
  // Registered with reply, so each page call carries a WebKitScriptMessageReply that
  // on_script_message can answer later, after the callback has returned.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kChannelName,
                                                                         nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::kelvora",
                   G_CALLBACK(on_script_message), this);
}

void GtkShellApp::open_window() {
  create_context();
  // Only the first configured window is opened; build() guarantees one exists.
  const auto& wc = config_.windows.front();

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, wc.title.c_str());
  gtk_window_set_default_size(window_, wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, wc.resizable);
  gtk_window_set_decorated(window_, wc.decorations);
  gtk_window_set_deletable(window_, wc.closable);
  gtk_window_set_focus_on_map(window_, wc.focused);
  gtk_window_set_accept_focus(window_, wc.focusable);
  gtk_window_set_keep_above(window_, wc.always_on_top);
  gtk_window_set_keep_below(window_, wc.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window_, wc.skip_taskbar);
  gtk_window_set_position(window_, wc.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  const auto& icon = config_.default_icon;
  // The icon is used only when its RGBA buffer holds exactly width*height*4 bytes: a 32x32 icon
  // needs 4096 bytes, and any other size leaves the window without this icon.
  if (icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
    // The pixbuf wraps config_'s pixel buffer without copying and with no destroy function, so
    // that buffer must stay unchanged while icon_ is alive.
    icon_ = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                     icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(icon_);
    gtk_window_set_icon(window_, icon_);
  }
  // Destroying the window ends gtk_main, so run() returns exit_status_.
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // The view takes the context and content manager made in create_context, so the scheme, scripts
  // and command channel apply to it.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content_,
                                       "is-controlled-by-automation", automation_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, !wc.javascript_disabled);
#ifdef KELVORA_TEST_BUILD
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
  // decide-policy enforces the navigation lock; button-press records the press that
  // window.start_dragging needs; the drag signals handle dropped files.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  // The view's close signal, raised when the page closes itself, destroys the window and so quits
  // the main loop.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  std::string url =
      config_.bundle.dev_url ? *config_.bundle.dev_url : std::string(kPageOrigin) + "/" + wc.url;
  webkit_web_view_load_uri(view_, url.c_str());
  if (wc.visible) gtk_widget_show_all(GTK_WIDGET(window_));
  if (wc.maximized) gtk_window_maximize(window_);
  // Presenting a hidden window would show it, so it is only presented when visible.
  if (wc.focused && wc.visible) gtk_window_present(window_);
}

// Does nothing before the view exists. Both strings are forced to valid UTF-8 and passed as the
// named arguments event and payload, the payload arriving in the page as a JSON string. No
// callback is given, so the result and any page error are ignored.
void GtkShellApp::emit_to_page(const std::string& event, const std::string& payload_json) {
  if (!view_) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(valid_utf8(event).c_str()));
  g_variant_builder_add(&args, "{sv}", "payload",
                        g_variant_new_string(valid_utf8(payload_json).c_str()));
  webkit_web_view_call_async_javascript_function(view_, kDeliverBody, -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

// ---- automation (test builds)

void GtkShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer data) {
  // Reports the product name and version to the automation session and answers its create-web-view
  // requests with the single existing view rather than a new one.
  auto* self = static_cast<GtkShellApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->config_.identity.product_name.c_str());
  const auto& v = self->config_.identity.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                      static_cast<guint64>(v.minor), static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                     return static_cast<GtkShellApp*>(app)->view_;
                   }),
                   self);
}

}  // namespace kelvora::shell
