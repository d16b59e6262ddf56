#include "web/server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "web/code_page.h"
#include "web/form_data.h"
#include "web/output_file.h"
#include "web/visitor_message.h"

namespace web {

namespace {

constexpr const char* PageType = "text/html; charset=windows-1251";

bool IsUtf8(std::string_view S) {
  for (std::size_t i = 0; i < S.size();) {
    const unsigned char b = static_cast<unsigned char>(S[i]);
    std::size_t extra;
    if (b < 0x80) extra = 0;
    else if ((b & 0xE0) == 0xC0) extra = 1;
    else if ((b & 0xF0) == 0xE0) extra = 2;
    else if ((b & 0xF8) == 0xF0) extra = 3;
    else return false;
    if (i + extra >= S.size() && extra > 0) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(S[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Messages of the engine are single-byte text; those of the system library are UTF-8.
std::string MessageText(std::string_view What) {
  std::string m = IsUtf8(What) ? std::string(What) : Cp1251ToUtf8(What);
  return m.empty() ? std::string("Error") : m;
}

void NoStore(httplib::Response& Res) {
  Res.set_header("Cache-Control", "no-store");
  // The session id is in the address: never hand it to another site.
  Res.set_header("Referrer-Policy", "no-referrer");
}

void MessagePage(httplib::Response& Res, const std::string& Text) {
  Res.set_content("<!DOCTYPE html>\n<html><body><p>" + HtmlText(Text) + "</p></body></html>\n",
                  PageType);
}

bool ReadReport(const std::string& Path, std::string& Content) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    Content.clear();
    Content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      Content.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

int DefaultEngineCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

void TIWServerController::IWServerControllerBaseNewSession(TSession& ASession) const {
  ASession.Data = std::make_unique<TUserSession>();
}

struct TForecastServer::THttp {
  httplib::Server Server;
  int Port = 0;
  bool Bound = false;
};

TForecastServer::TForecastServer(TServerOptions O, TAtlasFactory OpenAtlas, TCalculation Calculate)
    : Opts(std::move(O)) {
  if (Opts.DataFolder.empty() || Opts.DataFolder.back() != '/') Opts.DataFolder += '/';
  while (!Opts.SiteAddress.empty() && Opts.SiteAddress.back() == '/') Opts.SiteAddress.pop_back();
  if (Opts.Engines <= 0) Opts.Engines = DefaultEngineCount();
  Controller.SessionTimeout = Opts.SessionTimeout;

  Pool = std::make_unique<TEnginePool>(Opts.Engines);
  Services.DataFolder = Opts.DataFolder;
  Services.SiteAddress = Opts.SiteAddress;
  Services.OpenAtlas = std::move(OpenAtlas);
  Services.Calculate = std::move(Calculate);
  Services.Engines = Pool.get();
  SessionList = std::make_unique<TSessionList>(
      Controller.SessionTimeout, [this] { return std::make_unique<TformMain>(Services); },
      [this](TSession& S) { Controller.IWServerControllerBaseNewSession(S); }, Opts.MaxSessions,
      Opts.MaxSessionsPerClient);

  Http = std::make_unique<THttp>();
  // Every visitor waiting for an engine holds a connection thread; leave room for the pages
  // of the others besides.
  const std::size_t threads = static_cast<std::size_t>(4 * Opts.Engines + 16);
  Http->Server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  Http->Server.set_payload_max_length(MaxRequestBytes);
  Route();
}

TForecastServer::~TForecastServer() {
  Stop();
  // Sessions end (their pages' destroy handlers run) before the engines and services go.
  SessionList.reset();
}

void TForecastServer::Route() {
  httplib::Server& s = Http->Server;
  const std::string exec = "/" + std::string(TIWServerController::ExecCmd) + "/";

  s.Get("/", [this, exec](const httplib::Request& Req, httplib::Response& Res) {
    NoStore(Res);
    try {
      Res.set_redirect(exec + SessionList->Create(Req.remote_addr), 303);
    } catch (const TSessionLimit& e) {
      Res.status = 503;
      Res.set_header("Retry-After", "120");
      MessagePage(Res, e.what());
    } catch (const std::exception& e) {
      Res.status = 500;
      MessagePage(Res, MessageText(HandlerErrorText(e.what(), Opts.DataFolder)));
    }
  });

  // httplib answers an oversized request itself; say why instead of an empty page.
  s.set_error_handler([](const httplib::Request&, httplib::Response& Res) {
    if (Res.status == 413)
      MessagePage(Res, "The request is too large: a page of this service sends a few kilobytes.");
  });

  auto page = [this, exec](const httplib::Request& Req, httplib::Response& Res) {
    NoStore(Res);
    const std::string id = Req.matches[1];
    const auto use = SessionList->Begin(id);
    if (!use) {
      // An ended or unknown session: start a new one.
      Res.set_redirect("/", 303);
      return;
    }
    TformMain& form = *(*use)->Page;
    std::string alert;
    std::unique_lock lock(form.Mutex);
    if (Req.method == "POST") {
      const TFormValues values = ParseFormBody(Req.body);
      const bool press = values.contains(form.IWButton1.Name);
      // A press while this page calculates is refused without reading anything.
      if (!(press && form.Busy != 0)) {
        form.ApplyFormValues(values);
        try {
          const auto action = values.find("IW_Action");
          const std::string changed = action == values.end() ? "" : action->second;
          if (press) form.IWButton1Click(lock);
          else if (changed == form.IWComboBox2.Name) form.IWComboBox2Change();
          else if (changed == form.IWComboBox3.Name) form.IWComboBox3Change();
          else if (changed == form.IWComboBox4.Name) form.IWComboBox4Change();
        } catch (const std::exception& e) {
          alert = MessageText(HandlerErrorText(e.what(), Opts.DataFolder));
        } catch (...) {
          alert = "Error";
        }
      }
    }
    Res.set_content(form.Render(exec + id, alert), PageType);
  };
  const std::string pagePattern = exec + "([0-9a-f]+)";
  s.Get(pagePattern, page);
  s.Post(pagePattern, page);

  s.Get(std::string(ReportPath) + "([^/]+)", [this](const httplib::Request& Req,
                                                     httplib::Response& Res) {
    const std::string name = Req.matches[1];
    std::string content;
    if (!IsReportFileName(name) ||
        !ReadReport(Opts.DataFolder + std::string(ReportFolderName) + "/" + name, content)) {
      Res.status = 404;
      return;
    }
    Res.set_content(std::move(content), PageType);
  });
}

int TForecastServer::Bind() {
  if (Opts.Port == 0) {
    Http->Port = Http->Server.bind_to_any_port(Opts.Address);
    Http->Bound = Http->Port > 0;
  } else {
    Http->Bound = Http->Server.bind_to_port(Opts.Address, Opts.Port);
    Http->Port = Opts.Port;
  }
  if (!Http->Bound)
    throw std::runtime_error("Cannot listen on " + Opts.Address + ":" + std::to_string(Opts.Port));
  if (Opts.SiteAddress.empty()) {
    Opts.SiteAddress = "http://localhost:" + std::to_string(Http->Port);
    Services.SiteAddress = Opts.SiteAddress;
  }
  return Http->Port;
}

bool TForecastServer::Listen() {
  if (!Http->Bound) Bind();
  return Http->Server.listen_after_bind();
}

bool TForecastServer::Running() const { return Http->Server.is_running(); }

void TForecastServer::Stop() {
  if (Http) Http->Server.stop();
}

}  // namespace web
