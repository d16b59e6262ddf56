#include "web/site.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>

#include "web/code_page.h"
#include "web/form_data.h"
#include "web/gzip.h"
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

std::string MessagePage(const std::string& Text) {
  return "<!DOCTYPE html>\n<html><body><p>" + HtmlText(Text) + "</p></body></html>\n";
}

std::string DurationText(std::chrono::milliseconds T) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(T).count();
  if (seconds >= 60 && seconds % 60 == 0) {
    const auto minutes = seconds / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}


bool IsSessionId(std::string_view S) {
  return !S.empty() && std::all_of(S.begin(), S.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

// The session id is in the address: a page is never kept, and never handed to another site.
void NoStore(TResponse& R) {
  R.Fields.emplace_back("Cache-Control", "no-store");
  R.Fields.emplace_back("Referrer-Policy", "no-referrer");
}

TResponse Redirect(const std::string& Location) {
  TResponse r;
  r.Status = 303;
  NoStore(r);
  r.Fields.emplace_back("Location", Location);
  return r;
}

const std::string ExecPrefix = "/" + std::string(TIWServerController::ExecCmd) + "/";

// An address that names something, asked with a method it does not take: the methods it
// takes, and no body, as for an address that names nothing.
TResponse NotAllowed(const char* Allow) {
  TResponse r;
  r.Status = 405;
  r.Fields.emplace_back("Allow", Allow);
  return r;
}

}  // namespace

void TIWServerController::IWServerControllerBaseNewSession(TSession& ASession) const {
  ASession.Data = std::make_unique<TUserSession>();
}

TFileHandle& TFileHandle::operator=(TFileHandle&& O) noexcept {
  if (this != &O) {
    if (Fd >= 0) ::close(Fd);
    Fd = std::exchange(O.Fd, -1);
  }
  return *this;
}

TFileHandle::~TFileHandle() {
  if (Fd >= 0) ::close(Fd);
}

TResponse NotFound() {
  TResponse r;
  r.Status = 404;
  return r;
}

TResponse MessageResponse(int Status, const std::string& Text) {
  TResponse r;
  r.Status = Status;
  r.Fields.emplace_back("Content-Type", PageType);
  r.Body = MessagePage(Text);
  return r;
}

void EncodeFor(TResponse& R, bool GzipAccepted) {
  if (R.Status >= 300 && R.Status < 400) return;
  R.Fields.emplace_back("Vary", "Accept-Encoding");
  if (!GzipAccepted || R.Body.empty() || R.File) return;
  try {
    R.Body = Gzip(R.Body);
  } catch (const std::bad_alloc&) {
    return;
  }
  R.Fields.emplace_back("Content-Encoding", "gzip");
}

std::string PageAddress(std::string_view SessionId) { return ExecPrefix + std::string(SessionId); }

std::string_view SessionIdOf(std::string_view Path) {
  if (!Path.starts_with(ExecPrefix)) return {};
  const std::string_view id = Path.substr(ExecPrefix.size());
  return IsSessionId(id) ? id : std::string_view();
}

TSite::TSite(const TIWServerController& C, const TPageServices& S, TSessionList& L, int Threads)
    : Controller(C), Services(S), Sessions(L), Work("page work", Threads) {}

void TSite::Handle(TRequest Request, TRespond Respond) {
  // Every answer passes here on the thread that made it: pages on the page threads, the
  // bodiless answers and reports on the I/O thread, which only marks them.
  Respond = [Gzip = Request.GzipAccepted, Respond = std::move(Respond)](TResponse Answer) {
    EncodeFor(Answer, Gzip);
    Respond(std::move(Answer));
  };
  // A method the server does not know is no method of any address.
  if (Request.Method == TMethod::Unknown) {
    TResponse unknown;
    unknown.Status = 501;
    return Respond(std::move(unknown));
  }
  const bool get = Request.Method == TMethod::Get || Request.Method == TMethod::Head;
  const bool post = Request.Method == TMethod::Post;
  const std::string_view target = Request.Target;
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == "/") {
    if (!get) return Respond(NotAllowed("GET, HEAD"));
    // A new session's page takes its turn by address; a session's requests take the turns of
    // their session.
    return Work.Post(Request.Client, [this, Respond = std::move(Respond), Client = Request.Client] {
      PageJob(Respond, [&] { return NewSession(Client); });
    });
  }
  // Any session id names a page: one that has ended starts anew.
  if (const std::string_view id = SessionIdOf(path); !id.empty()) {
    if (!get && !post) return Respond(NotAllowed("GET, HEAD, POST"));
    return SessionPage(std::string(id), std::move(Request), std::move(Respond));
  }
  if (path.starts_with(ReportPath)) {
    TResponse report = Report(path.substr(ReportPath.size()));
    if (get || report.Status == 404) return Respond(std::move(report));
    return Respond(NotAllowed("GET, HEAD"));
  }
  Respond(NotFound());
}

// Page work answers its own errors: an exception that no handler of the page guards is the
// 500 message page, and its connection is closed.
template <class TWork>
void TSite::PageJob(const TRespond& Respond, TWork&& Job) {
  std::optional<TResponse> answer;
  try {
    answer = Job();
  } catch (const std::exception& e) {
    answer = Failure(e.what());
  } catch (...) {
    answer = Failure("");
  }
  if (answer) Respond(std::move(*answer));
}

TResponse TSite::Failure(std::string_view What) const {
  TResponse r = MessageResponse(500, VisitorText(What));
  NoStore(r);
  r.Close = true;
  return r;
}

// A handler's error for the visitor: data files named inside the data folder, the whole
// message in the server's log.
std::string TSite::VisitorText(std::string_view What) const {
  return MessageText(HandlerErrorText(What, Services.DataFolder));
}

std::string TSite::Alert(std::exception_ptr Error) const {
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& e) {
    return VisitorText(e.what());
  } catch (...) {
    return "Error";
  }
}

// A new session in Id, or the answer why there is none.
std::optional<TResponse> TSite::CreateSession(const std::string& Client, std::string& Id) {
  try {
    Id = Sessions.Create(Client);
    return std::nullopt;
  } catch (const TSessionLimit& e) {
    TResponse r = MessageResponse(503, e.what());
    NoStore(r);
    r.Fields.emplace_back("Retry-After", "120");
    return r;
  } catch (const std::exception& e) {
    TResponse r = MessageResponse(500, VisitorText(e.what()));
    NoStore(r);
    return r;
  }
}

std::optional<TResponse> TSite::NewSession(const std::string& Client) {
  std::string id;
  if (auto refused = CreateSession(Client, id)) return refused;
  return Redirect(PageAddress(id));
}

// The session is held from here until its answer is written: while a request of it waits for
// its turn, it neither ends nor is replaced.
void TSite::SessionPage(std::string Id, TRequest Request, TRespond Respond) {
  const TUse use = Sessions.Begin(Id);
  if (!use) {
    if (Request.Method != TMethod::Post) return Respond(Redirect("/"));
    const std::string client = Request.Client;
    return Work.Post(client, [this, Request = std::move(Request), Respond = std::move(Respond)] {
      PageJob(Respond, [&] { return ResumeSession(Request); });
    });
  }
  Work.PostSerial(Id, [this, use, Id, Request = std::move(Request), Respond = std::move(Respond)] {
    PageJob(Respond, [&] { return SessionWork(use, Id, Request, Respond); });
  });
}

// Runs as the session's turn: no other request of the session runs meanwhile, so the page's
// lock is never waited for here; it is taken for the page's other hosts and its tests. Empty
// when a calculation answers later.
std::optional<TResponse> TSite::SessionWork(const TUse& Use, const std::string& Id,
                                            const TRequest& Request, const TRespond& Respond) {
  TformMain& form = *(*Use)->Page;
  const std::string action = PageAddress(Id);
  std::string alert;
  std::unique_lock lock(form.Mutex);
  if (PageFault) PageFault();
  if (Request.Method == TMethod::Post) {
    const TFormValues values = ParseFormBody(Request.Body);
    const bool press = values.contains(form.IWButton1.Name);
    // A press while this page calculates is refused without reading anything.
    if (!(press && form.Busy != 0)) {
      form.ApplyFormValues(values);
      try {
        const auto changed = values.find("IW_Action");
        const std::string chooser = changed == values.end() ? "" : changed->second;
        if (press && Calculate(Use, Id, form, action, Request.Client, Respond))
          return std::nullopt;
        if (chooser == form.IWComboBox2.Name) form.IWComboBox2Change();
        else if (chooser == form.IWComboBox3.Name) form.IWComboBox3Change();
        else if (chooser == form.IWComboBox4.Name) form.IWComboBox4Change();
      } catch (...) {
        alert = Alert(std::current_exception());
      }
    }
  }
  return PageResponse(form.Render(action, alert), Use);
}

// The press: the engine runs on the pool in the turn of the visitor's address, and the page is
// updated and rendered in the session's turn again, holding the session until that page is
// written. False when the page is calculating already.
bool TSite::Calculate(const TUse& Use, const std::string& Id, TformMain& Form,
                      const std::string& Action, const std::string& Client,
                      const TRespond& Respond) {
  return Form.StartCalculation(Client, [this, Use, Id, &Form, Action, Respond](
                                           std::string Name, std::exception_ptr Error) {
    Work.PostSerial(Id, [this, Use, &Form, Action, Respond, Name = std::move(Name), Error] {
      PageJob(Respond, [&] {
        std::lock_guard lock(Form.Mutex);
        Form.EndCalculation(Error ? nullptr : &Name);
        return std::optional(PageResponse(Form.Render(Action, Error ? Alert(Error) : ""), Use));
      });
    });
  });
}

// A form posted to a session that has ended: a new session takes what was typed, so that the
// visitor only has to press the button again.
std::optional<TResponse> TSite::ResumeSession(const TRequest& Request) {
  std::string id;
  if (auto refused = CreateSession(Request.Client, id)) return refused;
  const TUse use = Sessions.Begin(id);
  if (!use) return Redirect("/");
  TformMain& form = *(*use)->Page;
  std::lock_guard lock(form.Mutex);
  form.ApplyFormValues(ParseFormBody(Request.Body));
  return PageResponse(form.Render(PageAddress(id),
                                  "Your session had ended after " +
                                      DurationText(Controller.SessionTimeout) +
                                      " without activity. Your entries are kept: please press "
                                      "the button again."),
                      use);
}

TResponse TSite::PageResponse(std::string Html, TUse Use) const {
  TResponse r;
  NoStore(r);
  r.Fields.emplace_back("Content-Type", PageType);
  r.Body = std::move(Html);
  r.Hold = std::move(Use);
  return r;
}

// Ranges are not offered: a report is always sent whole.
TResponse TSite::Report(std::string_view Name) const {
  if (!IsReportFileName(Name)) return NotFound();
  TResponse r;
  r.FilePath = ReportFolder(Services.DataFolder) + std::string(Name);
  r.File = TFileHandle(OpenFolderFile(r.FilePath));
  if (!r.File) return NotFound();
  r.Fields.emplace_back("Content-Type", PageType);
  r.Fields.emplace_back("Accept-Ranges", "none");
  return r;
}

}  // namespace web
