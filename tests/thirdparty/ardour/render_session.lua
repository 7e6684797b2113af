-- Headless Ardour session with one MIDI track playing a Korvalda plug-in.
-- "create": builds the session, exports "first", saves it.
-- "reload": opens the saved session and exports "reloaded".
-- Ardour 7's headless runner is not reliable with two sessions in one
-- process, so each step runs in its own process.
-- Arguments: step, session folder, sample rate, export preset id, plug-in
-- name, name of its voice 1 decay parameter.
local step, dir, rate, preset, product, decayName = arg[1], arg[2], tonumber (arg[3]), arg[4], arg[5], arg[6]
local name = "render"

local function fail (msg)
	print ("FAIL: " .. msg)
	if Session then close_session () end
	error ("stopped", 0)
end

local function export (file)
	local e = Session:simple_export ()
	e:set_folder (dir .. "/out")
	e:set_name (file)
	e:set_range (0, 2 * rate)
	if not e:set_preset (preset) then fail ("export preset not found") end
	if not e:check_outputs () then fail ("nothing to export") end
	if not e:run_export () then fail ("export of " .. file .. " failed") end
	print ("exported " .. file)
end

local function instrument (track)
	for i = 0, 8 do
		local p = track:nth_plugin (i)
		if p:isnil () then break end
		if p:display_name () == product then return p end
	end
	fail (product .. " is not on the track")
end

local function parameter_index (proc, label)
	local plugin = proc:to_insert ():plugin (0)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_label (i) == label then return i end
	end
	fail ("no parameter " .. label)
end

if AudioEngine:set_backend ("None (Dummy)", "", ""):isnil () then fail ("no dummy backend") end

if step == "create" then
	if not create_session (dir, name, rate) then fail ("cannot create the session") end

	local info = ARDOUR.LuaAPI.new_plugin_info (product, ARDOUR.PluginType.VST3)
	if info:isnil () then fail ("Ardour did not find the " .. product .. " VST3") end
	local tracks = Session:new_midi_track (
		ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		true, info, nil, nil, 1, "Drums", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = nil
	for t in tracks:iter () do track = t end
	if not track then fail ("no MIDI track") end

	local notes = ARDOUR.LuaAPI.new_plugin (Session, "Korvalda Test Notes", ARDOUR.PluginType.Lua, "")
	if notes:isnil () then fail ("note generator not found") end
	track:add_processor_by_index (notes, 0, nil, true)

	-- A non-default sound that only survives the reload if the state does.
	local synth = instrument (track)
	local decay = parameter_index (synth, decayName)
	ARDOUR.LuaAPI.set_processor_param (synth, decay, 0.2)
	print ("decay set to " .. ARDOUR.LuaAPI.get_processor_param (synth, decay))

	export ("first")
	Session:save_state ("", false, false, false, false, false)
elseif step == "reload" then
	if not load_session (dir, name) then fail ("cannot open the saved session") end
	local track = nil
	for t in Session:get_tracks ():iter () do
		if t:name () == "Drums" then track = t end
	end
	if not track then fail ("track lost on reload") end
	local synth = instrument (track)
	local decay = parameter_index (synth, decayName)
	print ("decay after reload " .. ARDOUR.LuaAPI.get_processor_param (synth, decay))
	export ("reloaded")
else
	fail ("unknown step " .. tostring (step))
end
close_session ()
print ("DONE " .. step)
