#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Sablekit/capture/CapturePrivacyPolicy.h"
#include "Sablekit/context/ApplicationCapabilityRegistry.h"

namespace Sablekit {
namespace {

using Group = ApplicationExclusionGroup;
using Text = std::optional<std::string_view>;

std::set<Group> allGroups() {
  const auto cases = allCases<Group>();
  return {cases.begin(), cases.end()};
}

CapturePrivacyPolicy groupsOnly(std::set<Group> groups) {
  return CapturePrivacyPolicy({}, {}, false, true, std::move(groups));
}

std::string describe(Text text) {
  return text ? "\"" + std::string(*text) + "\"" : "<absent>";
}

// --- Applications -----------------------------------------------------------

struct ReasonCase {
  const char* policyName;
  const CapturePrivacyPolicy& policy;
  Text bundleID;
  Text expected;
};

TEST(CapturePrivacyPolicy, ExclusionReasons) {
  const auto strictest = CapturePrivacyPolicy::forRequest({});
  const auto recordingUnknown = CapturePrivacyPolicy({}, {}, true, true, allGroups());
  const auto unprotected = CapturePrivacyPolicy({}, {}, false, false, allGroups());
  const auto noGroups = groupsOnly({});
  const auto explicitProtected = CapturePrivacyPolicy(
      {" COM.Bitwarden.Desktop\n", "com.example.editor", "ORVANE.VISTREL"}, {}, true, true, allGroups());
  const auto explicitUnprotected = CapturePrivacyPolicy({"com.example.editor"}, {}, true, false, {});
  const auto explicitBlank = CapturePrivacyPolicy({" \t"}, {}, true, true, {});

  const ReasonCase cases[] = {
      // No identifier.
      {"strictest", strictest, std::nullopt, "unknownBundle"},
      {"strictest", strictest, "", "unknownBundle"},
      {"recording unknown", recordingUnknown, std::nullopt, std::nullopt},
      {"recording unknown", recordingUnknown, "", std::nullopt},
      // Blank is not empty: it normalises to "" and only an explicit "" excludes it.
      {"strictest", strictest, "   ", std::nullopt},
      {"explicit blank", explicitBlank, "\n", "explicit"},
      // The capture host itself, under every policy.
      {"strictest", strictest, " Orvane.VISTREL\n", "self"},
      {"unprotected", unprotected, "orvane.vistrel", "self"},
      {"no groups", noGroups, "orvane.vistrel", "self"},
      {"explicit protected", explicitProtected, "orvane.vistrel", "self"},
      // Explicit identifiers come before groups and apply without protection.
      {"explicit protected", explicitProtected, "com.bitwarden.desktop", "explicit"},
      {"explicit protected", explicitProtected, "Com.Example.Editor", "explicit"},
      {"explicit protected", explicitProtected, "com.example.editor.helper", std::nullopt},
      {"explicit protected", explicitProtected, "com.1password.1password", "passwordManager"},
      {"explicit unprotected", explicitUnprotected, " com.example.EDITOR", "explicit"},
      // Protected groups.
      {"strictest", strictest, "COM.BITWARDEN.DESKTOP", "passwordManager"},
      {"unprotected", unprotected, "com.bitwarden.desktop", std::nullopt},
      {"no groups", noGroups, "com.bitwarden.desktop", std::nullopt},
      {"strictest", strictest, "com.apple.siri", "siri"},
      {"strictest", strictest, "com.apple.siri.extension", std::nullopt},
      {"strictest", strictest, "com.apple.notificationcenterui", "messagingNotification"},
      {"strictest", strictest, "com.apple.safari", std::nullopt},
  };
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(std::string(c.policyName) + " " + describe(c.bundleID));
    EXPECT_EQ(c.policy.exclusionReason(c.bundleID), c.expected);
  }
}

TEST(CapturePrivacyPolicy, EachGroupExcludesItsMembersOnlyWhenEnabled) {
  const struct {
    Group group;
    std::string_view member;
    std::string_view reason;
  } cases[] = {
      {Group::passwordManagers, "com.1password.1password", "passwordManager"},
      {Group::passwordManagers, "in.sinew.enpass-desktop", "passwordManager"},
      {Group::loginScreen, "com.apple.loginwindow", "loginScreen"},
      {Group::messagingNotifications, "com.tinyspeck.slackmacgap", "messagingNotification"},
      {Group::messagingNotifications, "com.apple.usernotificationcenter", "messagingNotification"},
      {Group::controlCenter, "com.apple.controlcenter", "controlCenter"},
      {Group::spotlight, "com.apple.spotlight", "spotlight"},
      {Group::siri, "com.apple.siri", "siri"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.group)) + " " + std::string(c.member));
    std::set<Group> others = allGroups();
    others.erase(c.group);
    EXPECT_EQ(groupsOnly({c.group}).exclusionReason(c.member), c.reason);
    EXPECT_EQ(groupsOnly(others).exclusionReason(c.member), std::nullopt);
  }
}

TEST(CapturePrivacyPolicy, EveryMemberOfEveryGroupGetsItsGroupsReasonUnderTheStrictestPolicy) {
  const auto strictest = CapturePrivacyPolicy::forRequest({});
  for (const auto& group : ApplicationCapabilityRegistry::exclusionGroups()) {
    for (const std::string_view member : group.bundleIDs) {
      SCOPED_TRACE(member);
      EXPECT_EQ(strictest.exclusionReason(member), group.reason);
      EXPECT_EQ(strictest.exclusionReason(" " + std::string(member) + "\n"), group.reason);
    }
  }
}

TEST(CapturePrivacyPolicy, SelfGroupHasNoEffect) {
  for (const std::string_view bundleID : {"orvane.vistrel", "com.example.editor", "com.apple.siri"}) {
    SCOPED_TRACE(bundleID);
    EXPECT_EQ(groupsOnly({Group::selfApp}).exclusionReason(bundleID), groupsOnly({}).exclusionReason(bundleID));
  }
}

// --- The policy of a request ------------------------------------------------

TEST(CapturePrivacyPolicy, PolicyOfARequestAppliesDefaultsPerMember) {
  CaptureProbeParameters empty;

  CaptureProbeParameters listed;
  listed.excludedBundleIDs = std::vector<std::string>{" Com.Example.App", "com.example.app", ""};
  listed.excludedDomains = std::vector<std::string>{" .Example.Com. ", "https://example.org/", "a b.com"};
  listed.recordUnknownBundleIDs = true;
  listed.excludeProtectedApplications = false;
  listed.enabledExclusionGroups = std::vector<std::string>{"passwordManagers", "Siri", "self", "unknown"};

  CaptureProbeParameters noGroups;
  noGroups.enabledExclusionGroups = std::vector<std::string>{};

  const struct {
    const char* name;
    CaptureProbeParameters parameters;
    StringSet bundleIDs;
    StringSet domains;
    bool recordUnknown;
    bool excludeProtected;
    std::set<Group> groups;
  } cases[] = {
      {"no members", empty, {}, {}, false, true, allGroups()},
      {"every member",
       listed,
       {"com.example.app", ""},
       {"example.com"},
       true,
       false,
       {Group::passwordManagers, Group::selfApp}},
      {"empty group list", noGroups, {}, {}, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto policy = CapturePrivacyPolicy::forRequest(c.parameters);
    EXPECT_EQ(policy.explicitExcludedBundleIDs(), c.bundleIDs);
    EXPECT_EQ(policy.explicitExcludedDomains(), c.domains);
    EXPECT_EQ(policy.recordUnknownBundleIDs(), c.recordUnknown);
    EXPECT_EQ(policy.excludeProtectedApplications(), c.excludeProtected);
    EXPECT_EQ(policy.enabledExclusionGroups(), c.groups);
  }
}

TEST(CapturePrivacyPolicy, EmptyGroupListExcludesNoGroupMember) {
  CaptureProbeParameters parameters;
  parameters.enabledExclusionGroups = std::vector<std::string>{};
  const auto policy = CapturePrivacyPolicy::forRequest(parameters);
  for (const auto& group : ApplicationCapabilityRegistry::exclusionGroups()) {
    for (const std::string_view member : group.bundleIDs) {
      SCOPED_TRACE(member);
      EXPECT_EQ(policy.exclusionReason(member), group.underEveryPolicy ? std::optional(group.reason) : std::nullopt);
    }
  }
  EXPECT_EQ(policy.exclusionReason("orvane.vistrel"), "self");
}

// --- Names --------------------------------------------------------------------

struct DomainCase {
  std::string_view input;
  std::optional<std::string> expected;
};

TEST(CapturePrivacyPolicy, NormalizeDomain) {
  const DomainCase cases[] = {
      {"  Example.COM. ", "example.com"},
      {" .Example.Com. ", "example.com"},
      {". \u00A0.example.com\n.", "example.com"},
      {"a..b", "a..b"},
      {"\u00C9XAMPLE.fr", "\u00E9xample.fr"},
      {"localhost:8080", "localhost:8080"},
      {"", std::nullopt},
      {" . . ", std::nullopt},
      {"https://example.com/", std::nullopt},
      {"example.com/path", std::nullopt},
      {"exam ple.com", std::nullopt},
  };
  for (const DomainCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CapturePrivacyPolicy::normalizeDomain(c.input), c.expected);
  }
}

TEST(CapturePrivacyPolicy, RegistrableDomain) {
  const DomainCase cases[] = {
      {"docs.example.com", "example.com"},
      {"a.b.c.example.org", "example.org"},
      {"Example.COM.", "example.com"},
      {"news.example.co.uk", "example.co.uk"},
      {"example.com.au", "example.com.au"},
      {"co.uk", "co.uk"},
      {"a.b.example.co.jp", "example.co.jp"},
      {"www.example.co.de", "co.de"},  // an unlisted suffix keeps the last two labels
      {"a..b..c", "b.c"},
      {"192.168.1.20", "192.168.1.20"},
      {"+1.-2.3", "+1.-2.3"},
      {"1.2.3.x", "3.x"},
      {"0.1.9223372036854775807", "0.1.9223372036854775807"},
      {"0.1.9223372036854775808", "1.9223372036854775808"},  // beyond 64 bits: not a number
      {"localhost", "localhost"},
      {".localhost.", "localhost"},
      {"localhost:8080", "localhost:8080"},
      {"[::1]", "[::1]"},
      {"", std::nullopt},
      {"a/b.com", std::nullopt},
  };
  for (const DomainCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CapturePrivacyPolicy::registrableDomain(c.input), c.expected);
  }
}

TEST(CapturePrivacyPolicy, RegistrableDomainKnowsExactlyTheListedMultiLabelSuffixes) {
  constexpr std::string_view suffixes[] = {
      "ac.in",  "ac.jp",  "ac.nz",  "ac.uk",  "co.in",  "co.jp",   "co.kr",  "co.nz",  "co.uk",  "co.za",  "com.au",
      "com.br", "com.cn", "com.mx", "com.tr", "edu.au", "firm.in", "gen.in", "gov.uk", "ind.in", "ne.jp",  "net.au",
      "net.br", "net.cn", "net.in", "net.nz", "or.jp",  "org.au",  "org.br", "org.cn", "org.in", "org.nz", "org.uk",
  };
  static_assert(std::size(suffixes) == 33);
  for (const std::string_view suffix : suffixes) {
    SCOPED_TRACE(suffix);
    const std::string registered = "site." + std::string(suffix);
    EXPECT_EQ(CapturePrivacyPolicy::registrableDomain("www." + registered), registered);
  }
  // Look-alikes of listed suffixes are ordinary two-label names.
  for (const std::string_view host : {"www.site.com.de", "www.site.co.us", "www.site.gov.au", "www.site.ac.at"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(CapturePrivacyPolicy::registrableDomain(host), std::string(host.substr(host.find('.', 4) + 1)));
  }
}

// Normalising keeps white space inside a name, so a label after a full stop
// may begin with it and so may the registrable domain taken from such labels;
// a percent-encoded tab in a page's host gets there too. Found by fuzzing
// (the last input): the answer normalised is stable, and exclusion, which
// normalises, judges it by that.
TEST(CapturePrivacyPolicy, RegistrableDomainWithWhiteSpaceAfterAFullStop) {
  const struct {
    std::string_view input;
    std::string_view registrable;
    std::string_view normalised;
  } cases[] = {
      {"a.\tb.ep", "\tb.ep", "b.ep"},
      {"x.\tco.uk", "\tco.uk", "co.uk"},
      {"a.\t.ep", "\t.ep", "ep"},
      {"a.\t1.2", "\t1.2", "1.2"},
      // Stray bytes read as U+FFFD.
      {"a.\t\xa6Ys\x91\x9aU\xc0serm.ep", "\t\uFFFDys\uFFFD\uFFFDu\uFFFDserm.ep", "\uFFFDys\uFFFD\uFFFDu\uFFFDserm.ep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::optional<std::string> registrable = CapturePrivacyPolicy::registrableDomain(c.input);
    ASSERT_EQ(registrable, c.registrable);
    EXPECT_EQ(CapturePrivacyPolicy::normalizeDomain(*registrable), c.normalised);
    EXPECT_EQ(CapturePrivacyPolicy::registrableDomain(c.normalised), c.normalised);
    const CapturePrivacyPolicy policy({}, {std::string(c.normalised)}, false, true, {});
    EXPECT_TRUE(policy.isDomainExcluded(*registrable));
  }
  const std::optional<std::string> domain = CapturePrivacyPolicy::domain("https://www.%09example.com/");
  EXPECT_EQ(domain, "\texample.com");
  EXPECT_TRUE(CapturePrivacyPolicy({}, {"example.com"}, false, true, {}).isDomainExcluded(domain));
}

TEST(CapturePrivacyPolicy, DomainOfAWebAddress) {
  const struct {
    Text url;
    std::optional<std::string> expected;
  } cases[] = {
      {"https://Mail.Example.com/inbox", "example.com"},
      {"HTTP://news.example.co.uk/a?b#c", "example.co.uk"},
      {"https://example.com:8443/", "example.com"},  // the port is not part of the host
      {"https://EXAMPLE.COM./", "example.com"},
      {"https://ex%61mple.com/", "example.com"},
      {"http://192.168.1.20:8080/", "192.168.1.20"},
      {"http://[::1]:8080/", "[::1]"},
      {"http://localhost/", "localhost"},
      // Not a page we can name.
      {std::nullopt, std::nullopt},
      {"ftp://mail.example.com/inbox", std::nullopt},
      {"file:///Users/me/page.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"example.com", std::nullopt},
      {"//example.com/", std::nullopt},
      {"https://user:pass@mail.example.com/inbox", std::nullopt},
      {"https://user@example.com/", std::nullopt},
      {"https://@example.com/", std::nullopt},
      {"https:///path", std::nullopt},
      {"https://:443/", std::nullopt},
      {"https:example.com", std::nullopt},
      {"https://exa mple.com/", std::nullopt},
      {"https://.../", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.url));
    EXPECT_EQ(CapturePrivacyPolicy::domain(c.url), c.expected);
  }
}

TEST(CapturePrivacyPolicy, ExcludedDomainsCoverTheirSubdomains) {
  const auto example = CapturePrivacyPolicy({}, {"Example.com", "https://other.example/", " "}, false, true, {});
  const auto mail = CapturePrivacyPolicy({}, {"mail.example.com"}, false, true, {});
  const auto none = CapturePrivacyPolicy({}, {}, false, true, allGroups());
  const struct {
    const char* policyName;
    const CapturePrivacyPolicy& policy;
    Text domain;
    bool expected;
  } cases[] = {
      {"example", example, "example.com", true},
      {"example", example, "a.example.com", true},
      {"example", example, " A.B.EXAMPLE.COM. ", true},
      {"example", example, "badexample.com", false},
      {"example", example, "example.com.evil", false},
      {"example", example, "com", false},
      {"example", example, "other.example", false},
      {"example", example, std::nullopt, false},
      {"example", example, "", false},
      {"example", example, "https://example.com/", false},
      {"mail", mail, "example.com", false},
      {"mail", mail, "mail.example.com", true},
      {"mail", mail, "x.mail.example.com", true},
      {"none", none, "example.com", false},
  };
  EXPECT_EQ(example.explicitExcludedDomains(), StringSet{"example.com"});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.policyName) + " " + describe(c.domain));
    EXPECT_EQ(c.policy.isDomainExcluded(c.domain), c.expected);
  }
}

}  // namespace
}  // namespace Sablekit
