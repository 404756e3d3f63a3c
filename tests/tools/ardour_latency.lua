-- Ardour latency check, run by Ardour's Lua session tool (see scripts/test.d/ardour.sh), in two
-- processes that never open the plug-in's editor:
--   make SESSION PLUGIN LEFT.wav RIGHT.wav EXPECTED TITLE=VALUE...
--   reopen SESSION PLUGIN EXPECTED
--   preset SESSION PLUGIN LABEL EXPECTED
--   automate SESSION PLUGIN LEFT.wav RIGHT.wav TITLE@SECONDS=VALUE...
-- "make" builds a session on the dummy backend with a stereo track that plays LEFT/RIGHT (mono
-- files), puts the plug-in on the track, sets the parameters (plain values) while the engine
-- runs, and reads the latency Ardour holds for the plug-in: it must become EXPECTED (the latency
-- k3host reports for the same settings), and stay so when the plug-in is deactivated and
-- activated again. Then it saves the session. "reopen" loads the saved session in a new process
-- and reads the latency again. "preset" puts the plug-in at its defaults on a track of a new
-- session and loads the user preset LABEL through Ardour's own preset load, which holds a lock of
-- Ardour's while the plug-in takes the state (the caller's time-out catches a freeze); the latency
-- must then become EXPECTED. "automate" builds the session of "make" and gives the plug-in
-- automation in Play: each parameter holds its value (plain) from its point on, as k3host's
-- --automate does with the same arguments. Every check prints one "check <name> ok|FAIL ..."
-- line, then "result". (Exports are made by Ardour's export tool: its Lua export corrupts the
-- heap.)

-- The tool's stdout is a pipe: each line goes out at once, whatever happens after it.
local rawPrint = print
print = function(...)
  rawPrint(...)
  io.stdout:flush()
end

local mode = arg[1]
local failures = 0
local function check(what, ok, detail)
  print(string.format("check %s %s%s", what, ok and "ok" or "FAIL", detail and (" " .. detail) or ""))
  if not ok then failures = failures + 1 end
  return ok
end
local function finish()
  print(string.format("result %s", failures == 0 and "ok" or "FAIL"))
end

local sessionName, trackName = "k3latency", "K3 Track"

local function copyFile(from, to)
  local i = io.open(from, "rb")
  if not i then return false end
  local data = i:read("a")
  i:close()
  local o = io.open(to, "wb")
  if not o then return false end
  o:write(data)
  o:close()
  return true
end

-- Engine and transport work in their own threads: wait (at most five seconds) for a state.
local function waitFor(done)
  for _ = 1, 50 do
    if done() then return true end
    sleep(0.1)
  end
  return done()
end

local function onlyRegion(track)
  local found, count = nil, 0
  for r in track:playlist():region_list():iter() do
    found = r
    count = count + 1
  end
  return count == 1 and found or nil
end

-- The latency Ardour uses for the plug-in. It may reach Ardour a few process cycles after the
-- change, so it is read until it is the expected one or the wait ends.
local function latencyCheck(what, proc, route, expected)
  waitFor(function() return proc:signal_latency() == expected end)
  local latency = proc:signal_latency()
  check(what, latency == expected, string.format("ardour=%d k3host=%d route=%d", latency, expected,
                                                 route:signal_latency()))
end

-- The script's references to the session's objects go first, so that the plug-in is destroyed
-- with the session and not later, by Lua's collector, when the session is gone.
local function closeSession()
  collectgarbage()
  close_session()
end

local function newTrack()
  return Session:new_audio_track(2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order,
                                 ARDOUR.TrackMode.Normal, true):front()
end

-- The plug-in as the first processor of the track, or nil (the session is then closed).
local function addPlugin(track, name)
  local proc = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType.VST3, "")
  if not check("plugin-found", not proc:isnil(), name) then
    closeSession()
    return nil
  end
  check("plugin-added", track:add_processor_by_index(proc, 0, nil, true) == 0)
  return proc
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Silence")

-- The session of "make" with its track playing LEFT/RIGHT from 0, loaded; the track, or nil
-- (the session is then closed, or was never made).
local function sessionWithSignal(dir, left, right)
  if not check("session", create_session(dir, sessionName, 48000) ~= nil) then return nil end
  local track = newTrack()
  -- Ardour 7's Lua has no import: a short take makes the region and its two mono sources, whose
  -- files then give way to the test signal, and the region grows to the files' length.
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  waitFor(function() return Session:transport_rolling() end)
  sleep(0.3)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  waitFor(function() return Session:transport_stopped() and onlyRegion(track) ~= nil end)
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  Session:disable_record(false, false)
  local take = onlyRegion(track)
  if not check("take", take ~= nil and take:to_audioregion():n_channels() == 2) then
    take, track = nil, nil
    closeSession()
    return nil
  end
  local files = {take:source(0):to_filesource():path(), take:source(1):to_filesource():path()}
  Session:save_state("", false, false, false, false, false)
  take, track = nil, nil
  closeSession()
  check("test-signal", copyFile(left, files[1]) and copyFile(right, files[2]), table.concat(files, ", "))

  if not check("session-loaded", load_session(dir, sessionName) ~= nil) then return nil end
  track = Session:route_by_name(trackName):to_track()
  local region = onlyRegion(track)
  local length = region:source(0):length():samples()
  region:set_length(Temporal.timecnt_t.from_samples(length))
  -- The region plays the file as it is: no fades at its ends.
  region:to_audioregion():set_fade_in_active(false)
  region:to_audioregion():set_fade_out_active(false)
  check("region", region:position():samples() == 0 and region:length():samples() == length,
        string.format("%d samples", length))
  return track
end

-- The plug-in's input parameters: index by title.
local function parameterIndex(plugin)
  local index = {}
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) then index[plugin:parameter_label(i)] = i end
  end
  return index
end

if mode == "make" then
  local dir, name, left, right = arg[2], arg[3], arg[4], arg[5]
  local expected = tonumber(arg[6])
  local settings = {}
  for i = 7, #arg do
    local title, value = arg[i]:match("^(.-)=(.*)$")
    settings[#settings + 1] = {title = title, value = tonumber(value)}
  end

  local track = sessionWithSignal(dir, left, right)
  if not track then return finish() end
  local proc = addPlugin(track, name)
  if not proc then return finish() end
  local insert = proc:to_insert()
  local plugin = insert:plugin(0)
  local index = parameterIndex(plugin)
  for _, s in ipairs(settings) do
    local i = index[s.title]
    check("set " .. s.title, i ~= nil and s.value ~= nil and ARDOUR.LuaAPI.set_plugin_insert_param(insert, i, s.value),
          tostring(s.value))
  end
  latencyCheck("latency-live", proc, track, expected)

  proc:deactivate()
  sleep(0.2)
  proc:activate()
  latencyCheck("latency-reactivated", proc, track, expected)

  Session:save_state("", false, false, false, false, false)
  plugin, insert, proc, track = nil, nil, nil, nil
  closeSession()
elseif mode == "automate" then
  local dir, name, left, right = arg[2], arg[3], arg[4], arg[5]
  local track = sessionWithSignal(dir, left, right)
  if not track then return finish() end
  local proc = addPlugin(track, name)
  if not proc then return finish() end
  local plugin = proc:to_insert():plugin(0)
  local index = parameterIndex(plugin)
  local rate = Session:nominal_sample_rate()
  for i = 6, #arg do
    local title, seconds, value = arg[i]:match("^(.-)@(.-)=(.*)$")
    local at, v, p = tonumber(seconds), tonumber(value), index[title]
    local ac = p and proc:to_automatable():automation_control(
      Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, p), false)
    if check("automate " .. arg[i], at ~= nil and v ~= nil and ac ~= nil and not ac:isnil()) then
      local list = ac:alist()
      -- Ardour interpolates a VST 3 list parameter linearly: a step holds each value up to the next.
      list:set_interpolation(Evoral.InterpolationStyle.Discrete)
      list:add(Temporal.timepos_t(math.floor(at * rate + 0.5)), v, false, false)
      ac:set_automation_state(ARDOUR.AutoState.Play)
    end
  end
  Session:save_state("", false, false, false, false, false)
  plugin, proc, track = nil, nil, nil
  closeSession()
elseif mode == "reopen" then
  local dir, name, expected = arg[2], arg[3], tonumber(arg[4])
  if not check("session-loaded", load_session(dir, sessionName) ~= nil) then return finish() end
  local route = Session:route_by_name(trackName)
  local proc = route:nth_plugin(0)
  if check("plugin-reopened", not proc:isnil() and proc:display_name() == name) then
    latencyCheck("latency-reopened", proc, route, expected)
  end
  proc, route = nil, nil
  closeSession()
elseif mode == "preset" then
  local dir, name, label, expected = arg[2], arg[3], arg[4], tonumber(arg[5])
  if not check("session", create_session(dir, sessionName, 48000) ~= nil) then return finish() end
  local track = newTrack()
  local proc = addPlugin(track, name)
  if not proc then return finish() end
  local plugin = proc:to_insert():plugin(0)
  local preset = plugin:preset_by_label(label)
  if check("preset-found", preset ~= nil and preset.valid, label) then
    check("preset-loaded", plugin:load_preset(preset))
    latencyCheck("latency-preset", proc, track, expected)
  end
  preset, plugin, proc, track = nil, nil, nil, nil
  closeSession()
else
  check("mode", false, tostring(mode))
end
finish()
