// The interface IDs of the VST3 interfaces the test host uses (the base
// interfaces' come from the SDK's coreiids.cpp).

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace Steinberg
{
// The interface headers only declare each interface's iid; DEF_CLASS_IID gives it storage and its
// value, so comparing against IPlugView::iid or the others in queryInterface links.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (IPlugViewContentScaleSupport)
} // namespace Steinberg

#if SMTG_OS_LINUX
namespace Steinberg::Linux
{
// Built only where SMTG_OS_LINUX is set, as these run-loop interfaces exist only there;
// RunLoop::queryInterface compares against IRunLoop::iid.
DEF_CLASS_IID (IRunLoop)
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
} // namespace Steinberg::Linux
#endif

namespace Steinberg::Vst
{
// ChannelContext::IInfoListener sits in a nested namespace of Vst, so its definition names it
// qualified.
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IAudioProcessor)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IConnectionPoint)
DEF_CLASS_IID (IMessage)
DEF_CLASS_IID (IAttributeList)
DEF_CLASS_IID (IHostApplication)
DEF_CLASS_IID (IParamValueQueue)
DEF_CLASS_IID (IParameterChanges)
DEF_CLASS_IID (IEventList)
DEF_CLASS_IID (IUnitInfo)
DEF_CLASS_IID (IMidiMapping)
DEF_CLASS_IID (ChannelContext::IInfoListener)
} // namespace Steinberg::Vst
