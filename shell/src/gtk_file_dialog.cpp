// The native file-open dialog service.
#include "gtk_app.hpp"

#include <cstdlib>

namespace kelvora::shell {
namespace {

// Lives on the heap while the dialog is open; on_dialog_response takes ownership and deletes it.
struct DialogRequest {
  Responder responder;
  bool multiple = false;
};

// Answers on every response: cancel or close leaves the path list empty, which open_dialog_answer
// turns into null. Each returned filename is copied and then freed, and the dialog's own reference
// is dropped last.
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
  // Invalid options reject before any dialog is created.
  auto options = parse_open_dialog_options(args);
  if (!options) {
    responder.reject(options.error());
    return;
  }
#ifdef KELVORA_TEST_BUILD
  // Test builds answer from the environment instead of showing the dialog.
  if (const char* canned = std::getenv("KELVORA_TEST_DIALOG_ANSWER")) {
    // Parsed without exceptions; text that is not JSON rejects the call.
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
      // Each extension becomes a case-insensitive glob, so "las" also matches "SCAN.LAS".
      gtk_file_filter_add_pattern(filter, case_insensitive_glob(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  // Freed by on_dialog_response when the dialog answers.
  auto* request = new DialogRequest{std::move(responder), options->multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), request);
  // Shown without a nested main loop: the answer comes from the response signal.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace kelvora::shell
