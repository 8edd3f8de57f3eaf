#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "Sablekit/common/WebURL.h"

namespace Sablekit {
namespace {

using Component = std::optional<std::string_view>;

struct ComponentsCase {
  std::string_view text;
  std::string_view scheme;
  Component userInfo;
  Component host;
  Component port;
  std::string_view path;
  Component query;
  Component fragment;
};

TEST(WebURL, SplitsAbsoluteURLsIntoTheirComponents) {
  constexpr auto none = std::nullopt;
  const ComponentsCase cases[] = {
      {"https://example.com/inbox?x=1#top", "https", none, "example.com", none, "/inbox", "x=1", "top"},
      {"HTTPS://Mail.Example.COM", "https", none, "Mail.Example.COM", none, "", none, none},
      {"http://user:secret@example.com:8080/a/b", "http", "user:secret", "example.com", "8080", "/a/b", none, none},
      {"http://@example.com/", "http", "", "example.com", none, "/", none, none},
      {"http://[::1]:8080/a", "http", none, "[::1]", "8080", "/a", none, none},
      {"http://[v7.future]/", "http", none, "[v7.future]", none, "/", none, none},
      {"http://192.168.1.20/", "http", none, "192.168.1.20", none, "/", none, none},
      {"http://example.com:/", "http", none, "example.com", "", "/", none, none},
      {"http://example.com./?", "http", none, "example.com.", none, "/", "", none},
      {"http:///path", "http", none, "", none, "/path", none, none},
      {"file:///Users/me/a%20b.txt", "file", none, "", none, "/Users/me/a%20b.txt", none, none},
      {"about:blank", "about", none, none, none, "blank", none, none},
      {"mailto:someone@example.com", "mailto", none, none, none, "someone@example.com", none, none},
      {"http://example.com#frag", "http", none, "example.com", none, "", none, "frag"},
  };
  for (const ComponentsCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = WebURL::parse(c.text);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->text(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->userInfo(), c.userInfo);
    EXPECT_EQ(url->percentEncodedHost(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->query(), c.query);
    EXPECT_EQ(url->fragment(), c.fragment);
  }
}

TEST(WebURL, RejectsTextThatIsNotAnAbsoluteURI) {
  const std::string_view cases[] = {
      "example.com",                                   // no scheme: a relative reference
      "/inbox",                                        //
      "",                                              //
      " https://example.com",                          // surrounding white space
      "https://exa mple.com/",                         // raw space
      "https://b\u00FCcher.example/",                  // raw non-ASCII
      "https://example.com/%zz",                       // broken escape
      "https://[::1/",                                 // unclosed IP literal
      "ht tp://example.com",                           //
      std::string_view("https://example.com\0/", 21),  // embedded NUL
  };
  for (const std::string_view text : cases) {
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(WebURL::parse(text).has_value());
  }
}

TEST(WebURL, HostIsPercentDecodedAndIPLiteralsAreFlagged) {
  const struct {
    std::string_view text;
    std::optional<std::string> host;
    bool ipLiteral;
  } cases[] = {
      {"https://ex%61mple.com/", "example.com", false}, {"https://EXAMPLE.com/", "EXAMPLE.com", false},
      {"https://a%2Fb.com/", "a/b.com", false},         {"http://[fe80::1]/", "[fe80::1]", true},
      {"http://[v7.future]/", "[v7.future]", true},     {"about:blank", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = WebURL::parse(c.text);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->hasIPLiteralHost(), c.ipLiteral);
  }
}

TEST(WebURL, CopiesKeepTheirComponents) {
  std::optional<WebURL> copy;
  {
    const auto original = WebURL::parse("https://user@example.com:443/p?q#f");
    ASSERT_TRUE(original.has_value());
    copy = *original;
  }
  EXPECT_EQ(copy->percentEncodedHost(), "example.com");
  EXPECT_EQ(copy->userInfo(), "user");
  EXPECT_EQ(copy->path(), "/p");
  EXPECT_EQ(copy->fragment(), "f");
}

}  // namespace
}  // namespace Sablekit
