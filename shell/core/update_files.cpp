/*
 * Fetches the small files of the web update folder and applies them to the server settings and the
 * payment parameters. DownloadUpdateFile is the common road: it bounds the exchange and turns a
 * broken or wrong reply into nullopt, so the parsers behind it see complete texts only. The texts
 * are converted from cp1251 before parsing. UpdateParameters runs in a fixed order: the local
 * version, the announced number, the file itself, then a reload from disk.
 */
#include "shell/core/update_files.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "foundation/log.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "protocol/proxy_settings.h"
#include "protocol/web_folders.h"
#include "shell/core/app_folders.h"
#include "shell/core/pay_details.h"

namespace {

std::atomic<bool> g_parametersUpdated{false};

std::unique_ptr<XML_Parser::Tag> Parse(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  XML_Parser::Parser parser;
  return std::unique_ptr<XML_Parser::Tag>(parser.ParseString(platform::text::FromCp1251(*text)));
}

HttpFetcher NewFetcher() { return HttpFetcher(ProxySettings::Current().GetHttpProxy()); }

bool IsDottedIPv4(const std::string& text) { return TextToHostAddress(text) != 0xFFFFFFFFu; }

}  // namespace

bool ApplyWebFoldersFromEnvironment() {
  const char* env = std::getenv("CORVANT_WEB");
  if (!env || !*env) return false;
  return ApplyWebFoldersBase(env);
}

bool ApplyWebFoldersBase(std::string base) {
  if (base.empty()) return false;
  if (base.back() != '/') base += '/';
  WebFolders folders = WebFolders::Current();
  if (!folders.SetUpdateFolder(base + "update/") || !folders.SetChartsFolder(base + "charts/")) return false;
  WebFolders::SetCurrent(folders);
  return true;
}

std::optional<std::string> DownloadUpdateFile(HttpFetcher& fetcher, const std::string& name, int timeout_ms,
                                              int read_size) {
  const std::string url = WebFolders::Current().UpdateFile(name);
  // The files are small and the login road waits for them: the time-out
  // bounds the whole exchange, not each wait, and the body its own limit
  // (the bytes read of any kind then follow), so that a server that keeps
  // sending (interim replies, trailers, a trickle, a flood) cannot hold the
  // start.
  fetcher.SetExchangeTimeout(timeout_ms);
  fetcher.SetBodyLimit(kMaxUpdateFileBytes);
  auto text = fetcher.GetText(url, timeout_ms, read_size, false);
  if (!text) return std::nullopt;
  // Text can be there although the exchange failed, so it is tested separately from a missing
  // text.
  if (fetcher.Failed()) {
    Log("Download of " + name + " broke off; not used");
    return std::nullopt;
  }
  const long status = fetcher.StatusCode();
  // Status 0 passes like 200. rfind from position 0 looks at the start only: a text opening with
  // "<!" is taken for an HTML page even under status 200, so a file served here must not begin
  // with a doctype or a comment.
  if ((status != 0 && status != 200) || text->rfind("<!", 0) == 0) {
    Log("Download of " + name + " gave an error page; not used");
    return std::nullopt;
  }
  return text;
}

bool ApplyServerList(const std::string& text, ServerSettings& servers) {
  XML_Parser::Parser parser;
  const std::unique_ptr<XML_Parser::Tag> root(parser.ParseString(text));
  if (!root) return false;
  if (const auto* ip = root->FindChild("ip2")) {
    const char* names[2] = {"main", "res"};
    for (int i = 0; i < 2; ++i) {
      const std::string address = ip->GetChildText(names[i], "");
      // Each address is judged alone: a bad "main" does not stop a good "res" from being taken.
      if (IsDottedIPv4(address))
        servers.addresses[i] = address;
      else
        Log(std::string("ip.xml: the ") + names[i] + " server is no IPv4 address; the old one is kept");
    }
  }
  if (const auto* port = root->FindChild("port2")) {
    servers.ports[0] = static_cast<std::uint32_t>(port->GetInt("main", 0));
    servers.ports[1] = static_cast<std::uint32_t>(port->GetInt("res", 0));
  }
  // True says only that the text parsed; refused addresses or absent tags do not make it false.
  return true;
}

bool DownloadServerList(ServerSettings& servers, const std::function<bool()>& cancelled) {
  auto fetcher = NewFetcher();
  fetcher.SetCancelCheck(cancelled);
  const auto text = DownloadUpdateFile(fetcher, "ip.xml", 30000, 256);
  return text && ApplyServerList(platform::text::FromCp1251(*text), servers);
}

void LoadParameters() { PayDetails::Global().load(GetAppDir() + "qvparameters.xml"); }

ParameterUpdate UpdateParameters(int version_timeout_ms, int file_timeout_ms, const std::function<bool()>& cancelled) {
  ParameterUpdate result;
  // The flag goes up before the download and stays up when it fails, so there is no second try
  // until ResetParameterUpdateFlag. The exchange lets just one of two simultaneous calls through.
  if (g_parametersUpdated.exchange(true)) return result;
  result.ran = true;
  result.local = PayDetails::Current().Version();
  auto fetcher = NewFetcher();
  fetcher.SetCancelCheck(cancelled);
  const auto version = Parse(DownloadUpdateFile(fetcher, "fx_version.xml", version_timeout_ms, 128));
  if (!version) return result;
  result.announced = version->ToInt(0);
  // With local 7, an announced 7 ends here. An announced 8 fetches the file, which is saved with
  // ver 8 or 9 but not with ver 7.
  if (result.announced <= result.local) return result;
  const auto params = Parse(DownloadUpdateFile(fetcher, "qvparameters_r.xml", file_timeout_ms, 64000));
  if (params) {
    result.downloaded = true;
    const int ver = params->GetIntAttribute("ver");
    if (ver < result.announced) {
      // An older copy (a cache in between): saving it would lower the
      // version and fetch it again on every start.
      result.reason = "its ver " + std::to_string(ver) + " is below the announced " +
                      std::to_string(result.announced);
      Log("qvparameters_r.xml not saved: " + result.reason);
    } else {
      XML_Parser::Writer writer;
      if (writer.Open(GetAppDir() + "qvparameters.xml")) {
        params->Write(writer);
        result.saved = writer.Close();
      }
      if (!result.saved) {
        result.reason = "the file could not be written";
        Log("qvparameters.xml could not be written; the previous file is kept");
      }
    }
  }
  // Reached whenever a newer number was announced, even if nothing was saved; the load then reads
  // whatever file the folder holds.
  LoadParameters();
  return result;
}

void ResetParameterUpdateFlag() { g_parametersUpdated = false; }
