ardour { ["type"] = "dsp", name = "Korvalda Test Notes", category = "Utility",
         description = [[Plays one fixed hit per voice of module 1 while the transport rolls.]] }

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

-- Seconds from the session start and MIDI note: kick, snare, hat.
local hits = { { 0.10, 36 }, { 0.60, 38 }, { 1.10, 42 } }
local length = 0.10

function dsp_run (_, _, n_samples)
	if not Session:transport_rolling () then return end
	local pos = Session:transport_sample ()
	local rate = Session:nominal_sample_rate ()
	local cnt = 1
	for _, hit in ipairs (hits) do
		local on = math.floor (hit[1] * rate)
		local off = math.floor ((hit[1] + length) * rate)
		if on >= pos and on < pos + n_samples then
			midiout[cnt] = { time = on - pos + 1, data = { 0x90, hit[2], 100 } }
			cnt = cnt + 1
		end
		if off >= pos and off < pos + n_samples then
			midiout[cnt] = { time = off - pos + 1, data = { 0x80, hit[2], 0 } }
			cnt = cnt + 1
		end
	end
end
