-- Ardour session check, run by Ardour's Lua session tool (see scripts/test.d/ardour.sh):
-- arguments: session folder, plug-in name, expected parameter count, a parameter title and a
-- plain value for it.
-- Creates a session on the dummy backend, loads the VST 3 plug-in on a stereo bus, lists its
-- parameters with their ranges, feeds the bus a sine from the backend's inputs and reads its
-- level after the plug-in, sets the parameter, saves and reopens the session and reads the
-- value back. Every check prints one "check <name> ok|FAIL ..." line.

local dir, name, expected = arg[1], arg[2], tonumber(arg[3])
local paramTitle, paramValue = arg[4], tonumber(arg[5])
local failures = 0
local function check(what, ok, detail)
  print(string.format("check %s %s%s", what, ok and "ok" or "FAIL", detail and (" " .. detail) or ""))
  if not ok then failures = failures + 1 end
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave")
local s = create_session(dir, "k3session", 48000)
check("session", s ~= nil)
if not s then quit() return end

local proc = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType.VST3, "")
check("plugin-found", not proc:isnil(), name)
if proc:isnil() then close_session() return end

local routes = Session:new_audio_route(2, 2, nil, 1, "K3 Bus", ARDOUR.PresentationInfo.Flag.AudioBus,
                                      ARDOUR.PresentationInfo.max_order)
local bus = routes:front()
check("plugin-added", bus:add_processor_by_index(proc, 0, nil, true) == 0)

local plugin = proc:to_insert():plugin(0)
local count = 0
local paramIndex = nil
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_control(i) then
    if plugin:parameter_label(i) == paramTitle and plugin:parameter_is_input(i) then paramIndex = i end
    local _, pd = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    local d = pd[2]
    print(string.format("param %d\t%s\t%s\t%g\t%g\t%g", i, plugin:parameter_label(i),
                        plugin:parameter_is_input(i) and "in" or "out", d.lower, d.upper, d.normal))
    count = count + 1
  end
end
check("parameter-count", count == expected, string.format("%d of %d", count, expected))

-- The backend's first two capture ports carry its sine; the bus meter sits after the plug-in.
local _, t = Session:engine():get_backend_ports("", ARDOUR.DataType("audio"),
                                                ARDOUR.PortFlags.IsOutput | ARDOUR.PortFlags.IsPhysical,
                                                C.StringVector())
local captures = t[4]:table()
bus:input():audio(0):connect(captures[1])
bus:input():audio(1):connect(captures[2])
bus:set_meter_point(ARDOUR.MeterPoint.MeterInput)
sleep(1)
local inLevel = bus:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
bus:set_meter_point(ARDOUR.MeterPoint.MeterPostFader)
sleep(1)
local outLevel = bus:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
check("plugin-active", proc:active())
check("audio-in", inLevel > -40, string.format("%.2f dBFS", inLevel))
check("audio-passes", outLevel > -40, string.format("%.2f dBFS after the plug-in", outLevel))

-- The project keeps the plug-in's state: set a value, save, reopen, read it back.
check("parameter-named", paramIndex ~= nil, paramTitle)
if paramIndex then
  check("parameter-set", ARDOUR.LuaAPI.set_plugin_insert_param(proc:to_insert(), paramIndex, paramValue))
  sleep(0.5) -- the change reaches the plug-in in the next process cycles
end
Session:save_state("", false, false, false, false, false)
proc = nil
plugin = nil
bus = nil
routes = nil
close_session()

s = load_session(dir, "k3session")
check("session-reopened", s ~= nil)
if s and paramIndex then
  local route = Session:route_by_name("K3 Bus")
  local reopened = (not route:isnil()) and route:nth_plugin(0) or nil
  check("plugin-reopened", reopened ~= nil and not reopened:isnil())
  if reopened and not reopened:isnil() then
    local value, ok = ARDOUR.LuaAPI.get_plugin_insert_param(reopened:to_insert(), paramIndex, true)
    check("parameter-restored", math.abs(value - paramValue) < 1e-3,
          string.format("%s = %g, saved %g", paramTitle, value, paramValue))
  end
  close_session()
end
print(string.format("result %s", failures == 0 and "ok" or "FAIL"))
