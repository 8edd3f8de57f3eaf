// Reading the focused window of a browser: the verdict, the page address and
// the status, with every read of a recognised browser reported to the monitor.
#include "Sablekit/context/browser/BrowserContextService.h"

#include "Sablekit/common/BundleIDNormalization.h"
#include "Sablekit/common/TextRules.h"
#include "Sablekit/common/WebURL.h"
#include "Sablekit/context/ApplicationCapabilityRegistry.h"

namespace Sablekit {

namespace {

// What the title alone says: its private wording is evidence even when
// nothing else can be read; its absence proves nothing.
BrowserPrivacyVerdict titleVerdict(std::string_view windowTitle) {
  return BrowserPrivateWindowVerdict::containsPrivateMarker(windowTitle) ? BrowserPrivacyVerdict::privateWindow
                                                                         : BrowserPrivacyVerdict::unknown;
}

}  // namespace

// The attribute reader, address reader and verdict source are built from the same accessibility
// client, and the verdict source shares the automation cache and probe coordinator that
// resetAutomationState invalidates.
BrowserContextService::BrowserContextService(AccessibilityClient& accessibility,
                                             PermissionChecks& permissions,
                                             const Clock& clock,
                                             TimerScheduler& timers,
                                             ScriptRunner& scripts,
                                             BrowserURLReadHealthMonitor& readHealthMonitor,
                                             BrowserAutomationCapabilityCache& automationCapabilityCache,
                                             BrowserAutomationProbeCoordinator& automationProbeCoordinator)
    : accessibility_(accessibility),
      permissions_(permissions),
      readHealthMonitor_(readHealthMonitor),
      automationCapabilityCache_(automationCapabilityCache),
      automationProbeCoordinator_(automationProbeCoordinator),
      attributes_(accessibility),
      addressReader_(accessibility),
      verdicts_(clock, timers, accessibility, scripts, automationCapabilityCache, automationProbeCoordinator) {}

// Records a failed read with the health monitor, keeps the signal it returns, and hands `result`
// back unchanged; both early exits for a recognised but unreadable browser go through here.
BrowserContextResult BrowserContextService::reportUnreadable(const std::string& bundleID,
                                                             std::string_view browserVersion,
                                                             BrowserContextResult result) {
  lastReadHealthSignal_ = readHealthMonitor_.observe(bundleID, browserVersion, false);
  return result;
}

BrowserContextResult BrowserContextService::read(std::string_view bundleID,
                                                 std::string_view browserVersion,
                                                 std::int32_t processID,
                                                 std::string_view windowTitle,
                                                 bool allowAutomation) {
  // Normalised once; this form is what the registry, verdict source, address reader and monitor
  // all see.
  const std::string n = normalizeBundleID(bundleID);
  // Unrecognised applications return before anything is reported, so the monitor only ever hears
  // about recognised browsers.
  if (!ApplicationCapabilityRegistry::isRecognizedBrowser(n)) {
    return {.status = BrowserReadStatus::notBrowser,
            .pageURL = std::nullopt,
            .privacy = BrowserPrivacyVerdict::unknown,
            .authoritativePrivacy = false};
  }

  // Without trust no window can be read, so this branch always reports the status as unreadable.
  if (!permissions_.accessibilityTrusted()) {
    // Without accessibility the browser's own answer decides, else the title.
    const auto asked = verdicts_.deterministicPrivateVerdictIfAvailable(n, browserVersion, allowAutomation);
    // authoritativePrivacy is true here only when the browser answered; a title verdict never
    // counts as authoritative.
    return reportUnreadable(n, browserVersion,
                            {.status = BrowserReadStatus::unreadable,
                             .pageURL = std::nullopt,
                             .privacy = asked.value_or(titleVerdict(windowTitle)),
                             .authoritativePrivacy = asked.has_value()});
  }

  const AccessibilityElement application = accessibility_.applicationElement(processID);
  // Set on the application element before its first attribute read, so the reads below use
  // messagingTimeout.
  accessibility_.setMessagingTimeout(application, messagingTimeout);
  const auto window = attributes_.element(application, "AXFocusedWindow");
  // No focused window: only the title can speak, and it is never authoritative.
  if (!window) {
    return reportUnreadable(n, browserVersion,
                            {.status = BrowserReadStatus::unreadable,
                             .pageURL = std::nullopt,
                             .privacy = titleVerdict(windowTitle),
                             .authoritativePrivacy = false});
  }

  // Cleared before privateVerdict is asked for this window, and only when the title looks private.
  if (BrowserPrivateWindowVerdict::containsPrivateMarker(windowTitle)) {
    verdicts_.cache().removeHeuristic(*window);  // the title's evidence is weighed afresh
  }
  const auto [verdict, authoritative] =
      verdicts_.privateVerdict(n, browserVersion, *window, windowTitle, allowAutomation);

  // The raw text is kept apart from its normalised form so that text which fails normalisation can
  // be told from nothing read at all.
  const auto raw = addressReader_.read(BrowserPageAddressReader::readerFor(n), *window);
  const auto pageURL = raw ? normalizedSafeWebURL(*raw) : std::nullopt;

  BrowserReadStatus status = BrowserReadStatus::noPage;
  // Whatever was read, a best-effort browser's private state cannot be trusted.
  if (ApplicationCapabilityRegistry::bestEffortBrowserBundleIDs().contains(n)) {
    status = BrowserReadStatus::unsupported;
  } else if (pageURL) {
    status = BrowserReadStatus::pageURL;
  } else if (raw || verdict == BrowserPrivacyVerdict::unknown) {
    status = BrowserReadStatus::unreadable;
  }

  // Only pageURL and noPage count as healthy; unsupported counts as a failure even when an address
  // was read.
  const bool readable = status == BrowserReadStatus::pageURL || status == BrowserReadStatus::noPage;
  lastReadHealthSignal_ = readHealthMonitor_.observe(n, browserVersion, readable);
  // For a best-effort browser the page URL is still returned, alongside the status unsupported.
  return {.status = status, .pageURL = pageURL, .privacy = verdict, .authoritativePrivacy = authoritative};
}

std::optional<std::string> BrowserContextService::normalizedSafeWebURL(std::string_view text) {
  // Trimmed first because WebURL::parse rejects surrounding white space.
  const std::string trimmed(trimWhitespaceAndNewlines(text));
  if (trimmed.empty()) {
    return std::nullopt;
  }
  const auto url = WebURL::parse(trimmed);
  if (!url || url->userInfo()) {
    return std::nullopt;  // any user information, even empty, may smuggle a look-alike host
  }
  const std::string scheme = url->scheme();
  if (scheme != "http" && scheme != "https") {
    return std::nullopt;
  }
  // Decoded first, so "EX%41MPLE.com" and "example.com" give one address.
  const auto host = url->host();
  if (!host || host->empty()) {
    return std::nullopt;
  }
  // Lowercased after decoding, then re-encoded unless it is an IP literal, so a decoded "/" or "@"
  // goes back out as %2F or %40 and cannot end the host.
  const std::string lowered = asciiLowercase(*host);
  std::string result =
      scheme + "://" + (url->hasIPLiteralHost() ? lowered : WebURL::percentEncodedRegisteredName(lowered));
  // An empty port, as in "host:/", is kept as a bare colon.
  if (const auto port = url->port()) {
    result += ':';
    result += *port;
  }
  result += url->path();
  if (const auto query = url->query()) {
    result += '?';
    result += *query;
  }
  if (const auto fragment = url->fragment()) {
    result += '#';
    result += *fragment;
  }
  return result;
}

// Invalidates the probe coordinator and capability cache for `bundleID`, then removes
// authoritative verdicts from the verdict cache whatever `bundleID` is.
void BrowserContextService::resetAutomationState(const std::optional<std::string>& bundleID) {
  automationProbeCoordinator_.invalidate(bundleID);
  automationCapabilityCache_.invalidate(bundleID);
  verdicts_.cache().removeAuthoritative();
}

}  // namespace Sablekit
