// qv/shell/page_channel.hpp - the link between one page (or a test bridge client) and the shell.
//
// A page talks to the back end in JSON messages. From the page:
//   {"kind":"invoke","id":7,"cmd":"voice_status","args":{...}}   call a command (args optional)
//   {"kind":"emit","event":"ui:ping","payload":...}               send an event to every page
// To the page:
//   {"kind":"reply","id":7,"ok":true,"result":...}  or  {"kind":"reply","id":7,"ok":false,"error":...}
//   {"kind":"event","event":"capture://status","payload":...}
// Every page receives every event; the page's script keeps its own listeners. An event a page
// emits reaches the pages only, never the back end's listeners. A message that cannot be read is
// answered with a "SHELL_INVALID_MESSAGE" error when it carries an id and dropped otherwise.
//
// Lives on: any thread. The sink is called from any thread, one call at a time per channel, in
// the order the messages were made; it must not block. After `close()` it is never called again.
#pragma once

#include <functional>
#include <string_view>

namespace qv::shell {

// Receives the messages for the page.
using PageSink = std::function<void(std::string_view message)>;

class PageChannel {
 public:
  virtual ~PageChannel() = default;
  // One message from the page.
  virtual void receive(std::string_view message) = 0;
  // Ends the link; the shell forgets the page.
  virtual void close() = 0;
};

}  // namespace qv::shell
