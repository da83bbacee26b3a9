#pragma once

// Keeps a copy of a window's hooks and puts it back when the test ends, so a hook
// one test installs never reaches the next:
//     ScopedHooks<TForm_POS::Hooks> keep(TForm_POS::hooks());
template <typename Hooks>
class ScopedHooks
{
public:
    explicit ScopedHooks(Hooks &live)
        : m_live(live)
        , m_saved(live)
    {
    }
    ~ScopedHooks() { m_live = m_saved; }
    ScopedHooks(const ScopedHooks &) = delete;
    ScopedHooks &operator=(const ScopedHooks &) = delete;

private:
    Hooks &m_live;
    Hooks m_saved;
};
