#include "gtk_app.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace kelvora::shell {
namespace {

constexpr const char* kChannelName = "kelvora";
constexpr const char* kDeliverBody =
    "if (window.__KELVORA_DELIVER__) window.__KELVORA_DELIVER__(event, payload);";

std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = fixed;
  g_free(fixed);
  return out;
}

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Answers one page call through the script message reply, always on the main
// thread, in the order answers were given.
class ScriptReplySink final : public ReplySink {
 public:
  ScriptReplySink(std::shared_ptr<MainQueue> queue, WebKitScriptMessageReply* reply,
                  JSCContext* context)
      : queue_(std::move(queue)),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReplySink() override {
    if (reply_) send(false, "the command ended without an answer");
  }

  void resolve(std::string text) override { send(true, std::move(text)); }
  void reject(std::string text) override { send(false, std::move(text)); }

 private:
  void send(bool ok, std::string text) {
    auto* reply = std::exchange(reply_, nullptr);
    auto* context = std::exchange(context_, nullptr);
    if (!reply) return;
    queue_->post([reply, context, ok, text = valid_utf8(text)] {
      if (ok) {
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

gboolean drain_main_queue(gpointer data) {
  static_cast<MainQueue*>(data)->drain();
  return G_SOURCE_REMOVE;
}

bool started_for_automation() {
#ifdef KELVORA_TEST_BUILD
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (all.compare(start, end - start, "--automation") == 0) return true;
    start = end + 1;
  }
#endif
  return false;
}

}  // namespace

std::vector<std::string> local_paths_of_uris(char** uris) {
  std::vector<std::string> paths;
  for (char** u = uris; u && *u; ++u) {
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  return paths;
}

// ---- builder

ShellBuilder::ShellBuilder() : parts_(std::make_unique<Parts>()) {}
ShellBuilder::~ShellBuilder() = default;
ShellBuilder::ShellBuilder(ShellBuilder&&) noexcept = default;
ShellBuilder& ShellBuilder::operator=(ShellBuilder&&) noexcept = default;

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
  handle_ = std::make_shared<ShellAppHandle>(queue_, this);
  services_ = {"event", "window", "app", "path", "menu", "tray", "image", "webview", "resources"};
  if (parts_.dialog_service) services_.insert("dialog");
}

GtkShellApp::~GtkShellApp() {
  if (icon_) g_object_unref(icon_);
}

int GtkShellApp::run() {
  g_idle_add(on_startup, this);
  gtk_main();
  return exit_status_;
}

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
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  for (const auto& source : config_.global_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kChannelName,
                                                                         nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::kelvora",
                   G_CALLBACK(on_script_message), this);
}

void GtkShellApp::open_window() {
  create_context();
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
  if (icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
    icon_ = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                     icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(icon_);
    gtk_window_set_icon(window_, icon_);
  }
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content_,
                                       "is-controlled-by-automation", automation_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, !wc.javascript_disabled);
#ifdef KELVORA_TEST_BUILD
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  std::string url =
      config_.bundle.dev_url ? *config_.bundle.dev_url : std::string(kPageOrigin) + "/" + wc.url;
  webkit_web_view_load_uri(view_, url.c_str());
  if (wc.visible) gtk_widget_show_all(GTK_WIDGET(window_));
  if (wc.maximized) gtk_window_maximize(window_);
  if (wc.focused && wc.visible) gtk_window_present(window_);
}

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

// ---- command channel

gboolean GtkShellApp::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                        WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  Responder responder(
      std::make_shared<ScriptReplySink>(self->queue_, reply, jsc_value_get_context(value)));
  if (!jsc_value_is_string(value)) {
    responder.reject("a command call must be a JSON text");
    return TRUE;
  }
  gchar* text = jsc_value_to_string(value);
  Json message = Json::parse(text, nullptr, false);
  g_free(text);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    responder.reject("a command call needs a command name");
    return TRUE;
  }
  Json args = message.contains("args") ? message["args"] : Json::object();
  self->handle_call(message["cmd"].get<std::string>(), std::move(args), std::move(responder));
  return TRUE;
}

void GtkShellApp::handle_call(std::string cmd, Json args, Responder responder) {
  const std::string& window = config_.windows.front().label;
  switch (route_call(config_, window, cmd, services_)) {
    case Route::kNotFound:
      responder.reject(not_found_message(cmd));
      return;
    case Route::kRefused:
      responder.reject(not_allowed_message(*parse_service_call(cmd), window));
      return;
    case Route::kShellService:
      handle_shell_service(*parse_service_call(cmd), args, std::move(responder));
      return;
    case Route::kAppCommand:
      break;
  }
  CommandCall call{cmd, std::move(args), handle_, &state_, &runtime_, std::move(responder)};
  if (!parts_.command_handler || !parts_.command_handler(call)) {
    call.responder.reject(not_found_message(cmd));
  }
}

void GtkShellApp::handle_shell_service(const ServiceCall& call, const Json& args,
                                       Responder responder) {
  if (call.service == "dialog" && call.call == "open") {
    open_file_dialog(args, std::move(responder));
  } else if (call.service == "window" && call.call == "start_dragging") {
    if (!last_press_.valid) {
      responder.reject("no pointer press to start dragging from");
      return;
    }
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), last_press_.x_root,
                               last_press_.y_root, last_press_.time);
    last_press_.valid = false;
    responder.resolve(nullptr);
  } else if (call.service == "window" && call.call == "toggle_maximize") {
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
    responder.resolve(nullptr);
  } else if (call.service == "event" && (call.call == "listen" || call.call == "unlisten")) {
    // Listeners live in the page's own registry; the grant is all the shell keeps.
    responder.resolve(nullptr);
  } else {
    responder.reject(not_found_message("plugin:" + call.service + "|" + call.call));
  }
}

namespace {

struct DialogRequest {
  Responder responder;
  bool multiple = false;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      paths.emplace_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
  }
  request->responder.resolve(open_dialog_answer(paths, request->multiple));
  g_object_unref(dialog);
}

}  // namespace

void GtkShellApp::open_file_dialog(const Json& args, Responder responder) {
  auto options = parse_open_dialog_options(args);
  if (!options) {
    responder.reject(options.error());
    return;
  }
#ifdef KELVORA_TEST_BUILD
  // Test builds answer from the environment instead of showing the dialog.
  if (const char* canned = std::getenv("KELVORA_TEST_DIALOG_ANSWER")) {
    Json answer = Json::parse(canned, nullptr, false);
    if (answer.is_discarded()) {
      responder.reject("KELVORA_TEST_DIALOG_ANSWER is not JSON");
    } else {
      responder.resolve(std::move(answer));
    }
    return;
  }
#endif
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options->title ? options->title->c_str() : "Open", window_,
      options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options->multiple);
  for (const auto& f : options->filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      gtk_file_filter_add_pattern(filter, case_insensitive_glob(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  auto* request = new DialogRequest{std::move(responder), options->multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), request);
  // Shown without a nested main loop: the answer comes from the response signal.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// ---- custom scheme

void GtkShellApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  const char* raw = webkit_uri_scheme_request_get_path(request);
  gchar* decoded = raw ? g_uri_unescape_string(raw, nullptr) : nullptr;
  std::string path = decoded ? decoded : (raw ? raw : "");
  g_free(decoded);

  auto* answer = new AssetAnswer(answer_asset_request(self->config_, path));
  GBytes* bytes = g_bytes_new_with_free_func(
      answer->body.data(), answer->body.size(),
      [](gpointer p) { delete static_cast<AssetAnswer*>(p); }, answer);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer->status),
                                        answer->reason.c_str());
  webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- navigation lock

gboolean GtkShellApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // one window only
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::optional<std::string_view> dev;
  if (self->config_.bundle.dev_url) dev = *self->config_.bundle.dev_url;
  if (!navigation_allowed(uri ? uri : "", dev)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// ---- window move

gboolean GtkShellApp::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    self->last_press_ = {true, event->button, static_cast<gint>(event->x_root),
                         static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;  // the page still gets its events
}

// ---- file drops: taken here, because the web view's own drop gives the page
// no paths and may navigate to the dropped file.

gboolean GtkShellApp::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                   guint time, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  bool has_uris = false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) has_uris = true;
  }
  if (!has_uris) return FALSE;
  self->drop_pending_ = true;
  gtk_drag_get_data(widget, context, uri_list, time);
  return TRUE;
}

void GtkShellApp::on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                        GtkSelectionData* selection, guint, guint time,
                                        gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  if (!self->drop_pending_) return;  // the web view's own request during the drag
  self->drop_pending_ = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gchar** uris = gtk_selection_data_get_uris(selection);
  std::vector<std::string> paths = local_paths_of_uris(uris);
  g_strfreev(uris);
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (!paths.empty()) {
    self->handle_->emit(kFileDropEvent, json_text(Json{{"paths", paths}}));
  }
}

// ---- automation (test builds)

void GtkShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer data) {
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
