#pragma once
// Whether a document differs from its last saved or read state: set by every change of its
// stored values, sheets, rows and identity, quiet while the document is built or read, and
// cleared by a successful save.

#include <functional>

namespace orva {

class ModifiedFlag
{
public:
    bool isSet() const { return m_set; }
    // A change: sets the flag unless changes are not counted now.
    void mark()
    {
        if (!m_set && !m_quiet)
            flip(true);
    }
    void clear()
    {
        if (m_set)
            flip(false);
    }
    // While quiet (the document is being built or read) changes do not count.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool isQuiet() const { return m_quiet; }
    // Quiet for as long as it lives, then as before.
    class QuietScope
    {
    public:
        explicit QuietScope(ModifiedFlag &flag)
            : m_flag(flag)
            , m_was(flag.m_quiet)
        {
            flag.m_quiet = true;
        }
        ~QuietScope() { m_flag.m_quiet = m_was; }
        QuietScope(const QuietScope &) = delete;
        QuietScope &operator=(const QuietScope &) = delete;

    private:
        ModifiedFlag &m_flag;
        bool m_was;
    };
    // Called with the new state whenever the flag flips.
    void setListener(std::function<void(bool)> listener) { m_listener = std::move(listener); }

private:
    void flip(bool set)
    {
        m_set = set;
        if (m_listener)
            m_listener(set);
    }

    bool m_set = false;
    bool m_quiet = false;
    std::function<void(bool)> m_listener;
};

} // namespace orva
