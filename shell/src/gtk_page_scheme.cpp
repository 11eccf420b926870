// The custom scheme that serves the embedded page files, and the navigation lock.
#include "gtk_app.hpp"

namespace kelvora::shell {
// ---- custom scheme

void GtkShellApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  // Serves the page's files for the custom scheme: the request path is percent-decoded, falling
  // back to the raw path if decoding fails, looked up by answer_asset_request, and returned with
  // its status, reason and content type.
  auto* self = static_cast<GtkShellApp*>(data);
  const char* raw = webkit_uri_scheme_request_get_path(request);
  gchar* decoded = raw ? g_uri_unescape_string(raw, nullptr) : nullptr;
  std::string path = decoded ? decoded : (raw ? raw : "");
  g_free(decoded);

  // The answer lives on the heap and the GBytes wraps its body without copying; the free function
  // deletes the whole answer when the last reference to the bytes goes, so the body stays valid
  // while WebKit reads the stream.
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
  // Only this function's references are dropped here; whatever WebKit still holds keeps the stream
  // and bytes alive.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- navigation lock

gboolean GtkShellApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  // Responses keep the default handling; new windows are refused, and a navigation must pass
  // navigation_allowed, with the dev URL counted only when the config has one. Returning TRUE
  // marks the decision as made.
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

}  // namespace kelvora::shell
