#include "Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

// The selection is asked for on a connection of its own, with a window of
// its own to receive it, so that nothing of the engine's or the input
// library's connection changes. The owner writes the text into a property
// of that window, in one piece or, for large text, in increments (INCR).

namespace
{
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPatience{1500}; // an owner that never answers costs this once
constexpr long kChunkWords = 1 << 16;                // read a property 256 KB at a time

struct Connection
{
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    Connection()
    {
        if (!display)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
    }
    ~Connection()
    {
        if (!display)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// The next event of that type for the window, or false at the deadline.
bool waitFor(const Connection& c, int type, XEvent& event, Clock::time_point deadline)
{
    while (!XCheckTypedWindowEvent(c.display, c.window, type, &event))
    {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Appends the property's bytes to out, up to atMost in all; deletes it
// when read, unless keep. Its type goes to type (None when there is no
// such property).
void readProperty(const Connection& c, Atom property, Atom& type, std::string& out,
                  std::size_t atMost, bool keep = false)
{
    long offset = 0;
    type = None;
    for (;;)
    {
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(c.display, c.window, property, offset, kChunkWords, False,
                               AnyPropertyType, &type, &format, &items, &after, &data) != Success)
            break;
        const std::size_t bytes = format == 8 ? items : 0; // text comes in bytes
        if (data)
        {
            const std::size_t room = atMost > out.size() ? atMost - out.size() : 0;
            out.append(reinterpret_cast<const char*>(data), bytes < room ? bytes : room);
            XFree(data);
        }
        offset += long(bytes / 4);
        if (after == 0 || out.size() >= atMost || format != 8)
            break;
    }
    if (keep)
        return;
    XDeleteProperty(c.display, c.window, property); // also asks an INCR owner for the next piece
    XFlush(c.display);
}

// Latin-1 (a selection's STRING) as UTF-8.
std::string fromLatin1(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else
        {
            out += char(0xC0 | (byte >> 6));
            out += char(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// The selection converted to target, or nothing.
std::string convert(const Connection& c, Atom selection, Atom target, std::size_t atMost)
{
    const Atom property = XInternAtom(c.display, "VELLICOR_PASTE", False);
    const Atom incremental = XInternAtom(c.display, "INCR", False);
    XConvertSelection(c.display, selection, target, property, c.window, CurrentTime);
    Clock::time_point deadline = Clock::now() + kPatience;
    XEvent event;
    if (!waitFor(c, SelectionNotify, event, deadline) || event.xselection.property == None)
        return {};
    std::string text;
    Atom type = None;
    readProperty(c, property, type, text, atMost, true);
    if (type != incremental)
    {
        XDeleteProperty(c.display, c.window, property);
        return text;
    }
    text.clear();
    // The owner's writing of the INCR property itself was a change too:
    // dropped, so that only the pieces to come are read. Deleting it then
    // asks for the first piece.
    while (XCheckTypedWindowEvent(c.display, c.window, PropertyNotify, &event))
    {
    }
    XDeleteProperty(c.display, c.window, property);
    XFlush(c.display);
    for (;;) // INCR: each piece in turn, until an empty one
    {
        deadline = Clock::now() + kPatience;
        do
            if (!waitFor(c, PropertyNotify, event, deadline))
                return text;
        while (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue);
        const std::size_t before = text.size();
        readProperty(c, property, type, text, atMost);
        if (text.size() == before || text.size() >= atMost)
            return text;
    }
}
} // namespace

std::string clipboardText(std::size_t atMost)
{
    const Connection c;
    if (!c.display)
        return {};
    const Atom utf8 = XInternAtom(c.display, "UTF8_STRING", False);
    for (const Atom selection : {XInternAtom(c.display, "CLIPBOARD", False), Atom(XA_PRIMARY)})
    {
        if (XGetSelectionOwner(c.display, selection) == None)
            continue;
        std::string text = convert(c, selection, utf8, atMost);
        if (text.empty())
            text = fromLatin1(convert(c, selection, XA_STRING, atMost));
        if (!text.empty())
            return text;
    }
    return {};
}
