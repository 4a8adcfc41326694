/*
 * Checks, from one table, that a name is found only as a whole word of a space-separated list, and
 * that null or empty arguments give false.
 */
#include <gtest/gtest.h>

#include "scene/GLExtensions.h"

TEST(ExtensionListed, MatchesWholeWordsOnly) {
    struct Case {
        const char* list;
        const char* name;
        bool listed;
    };
    // The double space in the list with the empty name leaves nothing between two separators, and
    // that gap must not match the empty name.
    const Case cases[] = {
        {"GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_A GL_ARB_multitexture GL_B", "GL_ARB_multitexture", true},
        {"GL_A GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture GL_B ", "GL_ARB_multitexture", true},
        // A longer name that starts or ends with the searched one does not count.
        {"GL_ARB_multitexture_extra", "GL_ARB_multitexture", false},
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", false},
        // ... but a whole-word match further on still does.
        {"GL_ARB_multitexture_extra GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_multi", "GL_ARB_multitexture", false},
        {"", "GL_ARB_multitexture", false},
        {nullptr, "GL_ARB_multitexture", false},
        {"GL_A  GL_B", "", false},
        {"GL_A", nullptr, false},
    };
    for (const Case& c : cases) {
        // Null pointers are replaced in the message because streaming a null char pointer is not
        // allowed.
        EXPECT_EQ(ExtensionListed(c.list, c.name), c.listed)
            << (c.list ? c.list : "(null)") << " / " << (c.name ? c.name : "(null)");
    }
}
